#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <cstddef>
#include <cstdint>

namespace grave::fuzz {

// Qt's image plugins are found through the application object.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
        QImageReader::setAllocationLimit(64);  // MiB; the fuzzer's memory limit is 2 GiB
        return a;
    }();
    (void)app;
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace grave::fuzz

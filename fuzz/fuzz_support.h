#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "page_archive.h"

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

// Whether `a` and `b` agree on every byte outside the page's rows (and its
// palette, when `withPalette`).
inline bool sameOutsidePage(const QByteArray& a, const QByteArray& b, int page, bool withPalette) {
    if (a.size() != b.size()) return false;
    qint64 from = 0;
    const auto gapSame = [&](qint64 to, qint64 skip) {
        const bool same =
            std::memcmp(a.constData() + from, b.constData() + from, size_t(to - from)) == 0;
        from = to + skip;
        return same;
    };
    if (withPalette && !gapSame(PagePaletteOffset(page), kPagePaletteBytes)) return false;
    for (int row = 0; row < kPageHeight; ++row)
        if (!gapSame(PageRowOffset(page, row), kPageRowBytes)) return false;
    return gapSame(a.size(), 0);
}

// Puts the page's palette and rows of `archive` back to those of `blank`,
// so that every run starts from the same archive.
inline void restorePage(PageArchive& archive, const QByteArray& blank, int page) {
    archive.ReplacePaletteBytes(
        page, QByteArrayView(blank).sliced(PagePaletteOffset(page), kPagePaletteBytes));
    const PageArchive original = PageArchive::FromBytes(blank);
    archive.ReplacePixelBytes(page, original.PixelBytes(page));
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace grave::fuzz

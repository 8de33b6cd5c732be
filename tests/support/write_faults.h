#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

namespace grave::test {

// A way for a write to fail, with the target it sets up in `dir`. Where the
// target exists beforehand it holds `oldBytes`.
struct WriteFault {
    const char* name;
    std::function<QString(const QTemporaryDir& dir, const QByteArray& oldBytes)> prepare;
    // The reason the message gives after the path.
    const char* reason;
    // Refused by checkWritable, before a byte is written; the others fail
    // only while writing.
    bool refusedBeforeWriting;
    bool diskFull = false;  // the write runs under a tiny file size limit
};
inline void PrintTo(const WriteFault& f, std::ostream* os) {
    *os << f.name;
}

// Read-only target, read-only folder, missing folder, full disk, a folder
// where the file should be.
const std::vector<WriteFault>& writeFaults();
// The fault of that name.
const WriteFault& writeFault(std::string_view name);

// Runs `write` under `fault` and returns the message of the grave::Error it
// threw, or an empty string when it threw none.
QString writeUnderFault(const WriteFault& fault, const std::function<void()>& write);

}  // namespace grave::test

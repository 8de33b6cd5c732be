#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <vector>

namespace grave::test {

// A way for a write to fail, with the target it sets up in `dir`. Where the
// target exists beforehand it holds `oldBytes`.
struct WriteFault {
    const char* name;
    std::function<QString(const QTemporaryDir& dir, const QByteArray& oldBytes)> prepare;
    bool diskFull = false;  // the write runs under a tiny file size limit
};
inline void PrintTo(const WriteFault& f, std::ostream* os) {
    *os << f.name;
}

// Read-only target, read-only folder, missing folder, full disk, a folder
// where the file should be.
const std::vector<WriteFault>& writeFaults();

// Runs `write` under `fault` and returns the message of the grave::Error it
// threw, or an empty string when it threw none.
QString writeUnderFault(const WriteFault& fault, const std::function<void()>& write);

}  // namespace grave::test

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstring>

namespace grave::bench {

// One scratch folder for the whole run.
inline const QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

inline QString scratchPath(const QString& name) {
    return scratch().filePath(name);
}

// The baseline of every file benchmark: copy the bytes once and write them
// to a file with no safety net.
inline void plainWrite(const QString& path, const QByteArray& source, QByteArray& copy) {
    std::memcpy(copy.data(), source.constData(), std::size_t(source.size()));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(copy);
}

inline QByteArray plainRead(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace grave::bench

#include "file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "error.h"

namespace grave {

QString cannotOpenMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString cannotCreateMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw Error(cannotOpenMessage(path, QStringLiteral("Is a directory")));
    if (!file.open(QIODevice::ReadOnly)) throw Error(cannotOpenMessage(path, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(cannotOpenMessage(path, file.errorString()));
    return data;
}

void writeFileSafely(const QString& path, const QByteArray& data) {
    writeFileSafely(path, data.constData(), data.size());
}

void writeFileSafely(const QString& path, const char* data, qint64 size) {
    const QFileInfo info(path);
    if (info.isDir()) throw Error(cannotCreateMessage(path, QStringLiteral("Is a directory")));
    // Root may write anywhere, so the owner's write bit is what tells us the
    // user made the file read-only.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        throw Error(cannotCreateMessage(path, QStringLiteral("The file is read-only")));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotCreateMessage(path, file.errorString()));
    if (file.write(data, size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(cannotCreateMessage(path, reason));
    }
    if (!file.commit()) throw Error(cannotCreateMessage(path, file.errorString()));
}

}  // namespace grave

#include "editor_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "error.h"
#include "file_io.h"
#include "native_path.h"

namespace grave {
namespace {

QString fontIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("font"));
}

}  // namespace

bool canWriteFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR)) return false;
    return ::access(name.constData(), W_OK) == 0;
}

void makeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return;
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing) && !QDir(existing).isRoot())
        existing = QFileInfo(existing).absolutePath();
    if (!canWriteFolder(existing))
        throw Error(cannotCreateMessage(
            folder, QStringLiteral("The folder \"%1\" is read-only").arg(nativePath(existing))));
    if (!QDir().mkpath(folder))
        throw Error(cannotCreateMessage(folder, QStringLiteral("The folder cannot be made")));
}

EditorFolders EditorFolders::allIn(const QString& folder) {
    return {folder, folder, fontIn(folder)};
}

QString userDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    return QDir(base).filePath(QStringLiteral("Gravemoor"));
}

EditorFolders editorFolders(const QString& programDir) {
    if (canWriteFolder(programDir)) return EditorFolders::allIn(programDir);
    const QString data = userDataFolder();
    // Without a data folder the texts stay where they are, and the session
    // says that they cannot be kept there.
    if (data.isEmpty()) return EditorFolders::allIn(programDir);
    const QString ownFont = fontIn(data);
    const bool hasOwnFont = QFileInfo(QDir(ownFont).filePath(QStringLiteral("font.txt"))).isFile();
    return {programDir, data, hasOwnFont ? ownFont : fontIn(programDir)};
}

}  // namespace grave

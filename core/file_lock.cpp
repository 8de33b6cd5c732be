#include "file_lock.h"

#include <QFileInfo>
#include <QLockFile>

#include "error.h"
#include "file_io.h"

namespace grave {

FileWriteLock::FileWriteLock(const QString& path)
    : path_(path), lock_(std::make_unique<QLockFile>(LockFileName(path))) {
    // Only a lock whose process is gone is stale: a slow write on a slow
    // disk is still a write.
    lock_->setStaleLockTime(0);
}

FileWriteLock::~FileWriteLock() = default;

QString FileWriteLock::LockFileName(const QString& path) {
    return path + QStringLiteral(".lock");
}

QString FileWriteLock::Take(std::chrono::milliseconds wait) {
    if (lock_->tryLock(int(wait.count()))) return {};
    if (lock_->error() != QLockFile::LockFailedError) {
        // The write itself would fail the same way; its message says why.
        checkWritable(path_);
        throw Error(cannotCreateMessage(LockFileName(path_),
                                        lock_->error() == QLockFile::PermissionError
                                            ? QStringLiteral("Permission denied")
                                            : QStringLiteral("The lock file cannot be written")));
    }
    qint64 pid = 0;
    QString host, program;
    lock_->getLockInfo(&pid, &host, &program);
    if (program.isEmpty()) program = QStringLiteral("another program");
    return QStringLiteral("%1 is being written by %2, process %3")
        .arg(QFileInfo(path_).fileName(), program)
        .arg(pid);
}

}  // namespace grave

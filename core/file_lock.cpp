#include "file_lock.h"

#include <QFileInfo>
#include <QLockFile>

#include "error.h"
#include "file_io.h"

namespace grave {

FileWriteLock::FileWriteLock(const QString& path)
    : path_(path), lock_(std::make_unique<QLockFile>(LockFileName(path))) {
    // Only a lock whose process is gone is stale: a slow write on a slow
    // disk is still a write, and an editor keeps text.txt's for hours.
    lock_->setStaleLockTime(0);
}

FileWriteLock::~FileWriteLock() = default;

QString FileWriteLock::LockFileName(const QString& path) {
    try {
        return resolveOutput(path).path() + QStringLiteral(".lock");
    } catch (const Error&) {
        return path + QStringLiteral(".lock");
    }
}

FileWriteLock::Result FileWriteLock::TryTake(std::chrono::milliseconds wait) {
    if (lock_->tryLock(int(wait.count()))) return Result::Held;
    return lock_->error() == QLockFile::LockFailedError ? Result::InUse : Result::Unusable;
}

FileWriteLock::HolderInfo FileWriteLock::Holder() const {
    HolderInfo holder;
    lock_->getLockInfo(&holder.pid, &holder.host, &holder.program);
    return holder;
}

QString FileWriteLock::Reason() const {
    return lock_->error() == QLockFile::PermissionError
               ? QStringLiteral("Permission denied")
               : QStringLiteral("The lock file cannot be written");
}

QString FileWriteLock::Take(std::chrono::milliseconds wait) {
    switch (TryTake(wait)) {
        case Result::Held:
            return {};
        case Result::Unusable:
            // The write itself would fail the same way; its message says why.
            checkWritable(path_);
            throw Error(cannotCreateMessage(LockFileName(path_), Reason()));
        case Result::InUse:
            break;
    }
    const HolderInfo holder = Holder();
    return QStringLiteral("%1 is being written by %2, process %3")
        .arg(QFileInfo(path_).fileName(),
             holder.program.isEmpty() ? QStringLiteral("another program") : holder.program)
        .arg(holder.pid);
}

}  // namespace grave

#pragma once

#include <QString>
#include <chrono>
#include <memory>

class QLockFile;

namespace grave {

// The one lock of a file that several writers share (the page archive,
// text.txt, a subtitle strip): a QLockFile named "<file>.lock" beside the
// file, keyed on the file's canonical path (links and ".." followed as the
// kernel follows them), so that writers naming one file differently (a link
// and its target) take one lock. Every writer of the archive holds it from
// the moment it reads the file to the moment its new content has replaced
// it, so that no two writers merge into the same state; the page editor
// holds text.txt's for as long as it keeps its texts there. A lock whose
// process is gone is taken over; one a running process holds is waited for
// as long as the caller says (not at all, to refuse at once). Released when
// this object goes.
class FileWriteLock {
  public:
    explicit FileWriteLock(const QString& path);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    // "<canonical path of the file>.lock"; "<path>.lock" when the path's
    // folder cannot be resolved (the write itself then says why it fails).
    static QString LockFileName(const QString& path);

    enum class Result {
        Held,      // this object holds the lock
        InUse,     // a running process holds it: see Holder()
        Unusable,  // no lock file can be made there: see Reason()
    };
    // Waits at most `wait` for the lock; zero refuses at once.
    Result TryTake(std::chrono::milliseconds wait);

    struct HolderInfo {
        qint64 pid = 0;
        QString host;
        QString program;  // empty when the lock does not say
    };
    // Who holds the lock, after TryTake gave InUse.
    HolderInfo Holder() const;
    // "Permission denied" or "The lock file cannot be written", after
    // TryTake gave Unusable.
    QString Reason() const;

    // TryTake for a writer of the file: returns an empty string once the
    // lock is held; otherwise says who holds it: "ZERAD.PIX is being written
    // by gravetool, process 4711". Throws grave::Error when the lock file
    // cannot be made at all (a read-only folder, a full disk).
    QString Take(std::chrono::milliseconds wait);

  private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// How long a writer waits for another one before it gives up: a few seconds,
// far more than a write of the page archive takes.
inline constexpr std::chrono::milliseconds kWriteLockWait{5000};

}  // namespace grave

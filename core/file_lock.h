#pragma once

#include <QString>
#include <chrono>
#include <memory>

class QLockFile;

namespace grave {

// The lock every writer of one file holds from the moment it reads the file
// to the moment its new content has replaced it, so that no two writers
// merge into the same state: a QLockFile named "<file>.lock" beside the
// file, whichever program or thread writes. A lock whose process is gone is
// taken over; one a running process holds is waited for. Released when this
// object goes.
class FileWriteLock {
  public:
    explicit FileWriteLock(const QString& path);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    // "<path>.lock"
    static QString LockFileName(const QString& path);

    // Waits at most `wait` for the lock. Returns an empty string once it is
    // held; otherwise says who holds it: "ZERAD.PIX is being written by
    // gravetool, process 4711". Throws grave::Error when the lock file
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

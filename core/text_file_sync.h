#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QFileSystemWatcher;
class QTimer;

namespace grave {

class PageTextFile;

// What the file looked like at one moment, to tell whether it still changes.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const QString& path);

// When another program's change of a file may be read: once the file has
// looked the same for a moment. A file rewritten in place is first empty,
// so an empty file has to stay empty longer before it counts.
class SettleRule {
  public:
    static constexpr qint64 kSettleMs = 300;
    static constexpr qint64 kEmptySettleMs = 1500;

    // The file was reported changed at `nowMs`, looking like `stamp`.
    void Touched(const FileStamp& stamp, qint64 nowMs);
    // How long to wait yet with the file now looking like `stamp`; 0: it has
    // settled and may be read.
    qint64 Remaining(const FileStamp& stamp, qint64 nowMs);

  private:
    FileStamp last_;
    qint64 since_ = 0;
};

// The page texts kept in step with their file, for the window: it notices
// another program's changes (the file and its folder watched, as a rename
// puts a new file in its place) and reports them once settled; it says when
// typed text is due to be saved (PageTextFile's delay and bound); and it
// remembers a failed save, so that the failure is told once and the save
// retried quietly until it works again. The window stores its box, saves or
// merges, and shows what is to be shown.
class TextFileSync : public QObject {
    Q_OBJECT
  public:
    // Milliseconds since the epoch; the tests set their own.
    using Clock = std::function<qint64()>;

    explicit TextFileSync(PageTextFile& texts, QObject* parent = nullptr, Clock clock = {});

    // Starts watching the texts' file and its folder.
    void Watch();
    // Stops watching and every timer.
    void Stop();

    // The text box changed: the save timer runs to the save's due time.
    void Typed();
    // Runs the save timer to the pending save's due time; SaveDue once due.
    void Schedule();
    // A due save that cannot run now (a question is open) waits a save
    // delay, rather than coming back at once.
    void Postpone();

    // A save failed for `why`. True the first time of a run of failures:
    // the caller shows that one; later ones only change StatusText.
    bool SaveFailed(const QString& why);
    // A save worked. True when it ends a run of failures.
    bool SaveWorked();
    bool Failing() const { return !failure_.isEmpty(); }
    // For the window's status line: that the texts are not saved and why,
    // or that they are saved again; empty when there is nothing to say.
    const QString& StatusText() const { return status_; }

    QFileSystemWatcher* Watcher() const { return watcher_; }
    QTimer* SaveTimer() const { return saveTimer_; }
    QTimer* SettleTimer() const { return settleTimer_; }

    // What a change reported by the watcher does (also for tests).
    void FileTouched();
    // What the settle timer does (also for tests).
    void CheckSettled();

  signals:
    // A save is due: the window stores its box and saves.
    void SaveDue();
    // Another program's change has settled: the window stores its box and
    // merges.
    void FileSettled();
    void StatusChanged(const QString& text);

  private:
    void saveTimeout();
    void setStatus(const QString& text);
    qint64 now() const;

    PageTextFile& texts_;
    Clock clock_;
    QFileSystemWatcher* watcher_;
    QTimer* saveTimer_;
    QTimer* settleTimer_;
    SettleRule settle_;
    QString failure_;
    QString status_;
};

}  // namespace grave

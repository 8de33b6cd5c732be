#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "file_lock.h"
#include "page_text_store.h"

namespace grave {

// What the page-text load at start-up found.
struct TextsOutcome {
    enum class Result {
        Absent,      // no text file: every page starts empty
        Loaded,      // the texts are in memory
        Unreadable,  // every page starts empty; the file was kept aside or is left as it is
    };
    Result result = Result::Absent;
    // Unreadable: the reason, and where the file was copied to or why it
    // could not be copied.
    QString message;
    // Unreadable: the copy's path; empty when no copy was made.
    QString keptAs;
};

// Whether the file is written.
enum class TextFileMode {
    Written,     // this program keeps its texts there
    NotWritten,  // not this program's to write (a read-only folder, no claim)
    // It could not be read nor copied aside: it stays as it is, and nothing
    // is written to it until it reads again.
    KeptAsIs,
};

// What bringing another program's changes of the file into memory came to.
struct TextFileMerge {
    // Pages, 0 to 91, that took the file's text: not changed here since the
    // file was last read or written.
    std::vector<int> taken;
    // Pages changed both here and in the file: they keep the text of here.
    std::vector<int> conflicts;
    // The file as it was, beside it, when there were conflicts.
    QString conflictFile;
    // The file as it was, in the backup folder, when it was replaced by
    // something else than what it held.
    QString backup;
    // For the user, when there is something to say: the conflicts, or a
    // file that changed into one that cannot be read.
    QString message;

    bool took(int page) const;
};

// Load Text's view of a file before anything is replaced.
struct TextsToLoad {
    PageTexts texts;
    int pagesWithText = 0;
    // "texts.txt holds 3 of 92 pages; the other 89 pages will be emptied. Load it?"
    QString question;
};

// The page texts with their file (text.txt): the 92 texts in memory, what
// the file held when it was last read or written, the merge with what
// another program wrote there since, the copies kept before the file is
// replaced, and when the text typed is due to be saved.
//
// A page's text counts as changed here when it differs from the file's as
// last read or written; the file counts as changed when its bytes differ
// from those. Every write of the file first looks at it again, so a change
// made by another program is merged, never written over.
class PageTextFile {
  public:
    // Typing saves this long after the last key.
    static constexpr qint64 kSaveDelayMs = 2000;
    // The backup folder keeps this many copies, and the first of each day.
    static constexpr int kBackupsKept = 50;

    const PageTexts& Texts() const { return texts_; }
    // Throws grave::Error for a page outside 0 to 91.
    const QStringList& Text(int page) const;
    // Replaces the text of `page` with `lines`. A line that begins with "#"
    // would read back from the text file as a page header, so such a line
    // loses its leading "#" characters here, whatever it came from.
    void Store(int page, QStringList lines);

    const QString& FileName() const { return fileName_; }
    TextFileMode Mode() const { return mode_; }
    bool Writes() const { return mode_ == TextFileMode::Written; }
    // "<file>.backup" beside the file.
    QString BackupFolder() const;

    // Reads `fileName` and keeps it as the texts' file, written when `write`.
    // One that cannot be read is first copied aside (`now` dates the copy),
    // since the next save would replace it; when that copy cannot be made,
    // the file is kept as it is.
    TextsOutcome Open(const QString& fileName, bool write,
                      const QDateTime& now = QDateTime::currentDateTime());

    // Looks at the file again and, when another program changed it, merges:
    // pages not changed here take the file's text; pages changed on both
    // sides keep the text of here and the file as it was is kept beside it
    // as "text.conflict-<date>-<time>.txt". When the result differs from the
    // file, the file as it was goes into the backup folder and the result
    // is written. The caller stores its text box first.
    TextFileMerge Merge(const QDateTime& now = QDateTime::currentDateTime());
    // Writes every page to the file when it is written, after a Merge.
    // Throws grave::Error when the file cannot be written; the texts stay.
    TextFileMerge Save(const QDateTime& now = QDateTime::currentDateTime());

    // Save Text: every page to `fileName`, which is not the texts' file.
    void SaveAs(const QString& fileName);
    // Load Text: replaces every page with `texts`. The file as it was goes
    // into the backup folder, then the file is written. Returns the backup's
    // path; empty when there was no file or it is not written.
    QString Replace(PageTexts texts, const QDateTime& now = QDateTime::currentDateTime());

    // True when the texts hold something neither in the file nor saved
    // with Save Text.
    bool Unsaved() const { return texts_ != saved_; }

    // Save as you type: the text box changed at `nowMs` (milliseconds since
    // the epoch); a save is due kSaveDelayMs after the last change.
    void Typed(qint64 nowMs);
    bool SavePending() const { return pending_; }
    // When the pending save is due; -1 when none is pending.
    qint64 SaveDueAt() const { return pending_ ? dueAt_ : -1; }
    bool SaveDue(qint64 nowMs) const { return pending_ && nowMs >= dueAt_; }

  private:
    TextFileMerge sync(bool save, const QDateTime& now);
    void write(const QByteArray& bytes);

    PageTexts texts_;
    // The texts as the file held them when last read or written.
    PageTexts base_;
    // The texts as last written anywhere, to tell whether a close loses any.
    PageTexts saved_;
    QString fileName_;
    TextFileMode mode_ = TextFileMode::NotWritten;
    // The file's bytes when last read or written; absent: there was none.
    QByteArray bytes_;
    bool exists_ = false;
    bool pending_ = false;
    qint64 dueAt_ = 0;
};

// Reads a file for Load Text: refused (grave::Error) for what the start-up
// load refuses and for a file without any page text (empty, or headers
// only), so that a wrong file never empties the pages.
TextsToLoad readTextsToLoad(const QString& fileName);

// Copies the file at `path`, which could not be read, beside it under a name
// no file has yet, "<base>.unreadable-YYYYMMDD-HHMMSS[-n].<suffix>", before
// anything writes over it. Returns the copy's path; throws grave::Error when
// the copy cannot be made.
QString keepUnreadableFile(const QString& path, const QDateTime& now);

// Keeps `bytes` (the text file as it was) in `folder` as
// "text-YYYYMMDD-HHMMSS[-n].txt" (keepBackup: a state already among the
// newest copies is not kept twice), then removes all but the newest
// PageTextFile::kBackupsKept and the first of each day. Returns the path.
QString keepTextBackup(const QString& folder, const QByteArray& bytes, const QDateTime& now);

// `text` as a sentence of a longer message: a full stop unless it ends in
// one or in a character that sorts below it ("!", "?" does get one).
QString sentenceOf(const QString& text);

// "<file>.lock": held by the page editor while it keeps its texts in the file.
QString textFileLockName(const QString& textFile);

// Takes `lock`, the text file's FileWriteLock, for a command that writes
// the file, refusing at once: throws grave::Error ("text.txt is open in
// Glyphane (process 4711): close it first, or use Save Text there") while a
// running program holds it. A lock whose process is gone is taken over. When
// no lock can be made there (a read-only folder) no page editor keeps its
// texts there either: nothing is held, and the write says itself why it
// fails.
void takeTextFileLock(FileWriteLock& lock, const QString& textFile);

}  // namespace grave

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
    // could not be copied. Loaded: the pages holding conflict lines a merge
    // left, when any (conflictLinesMessage); else empty.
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
    // The copy of the texts as this window held them, kept in the backup
    // folder before any page took the file's text.
    QString ownBackup;
    // Pages that hold text here and would be emptied by the file's text.
    // With EmptiedPages::Ask nothing was merged and `question` asks; with
    // Keep they kept the text of here, written back, and `keptNote` says so.
    std::vector<int> emptied;
    QString question;
    QString keptNote;

    bool took(int page) const;
};

// What a merge does with a file that would empty pages holding text here:
// most likely another program's slip (a file truncated by a shell
// redirection), so never taken without asking.
enum class EmptiedPages {
    Ask,   // merge nothing, and return the question
    Take,  // the user's answer: take the file's pages as they are
    Keep,  // keep the text of here for those pages and write it back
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
    // Typing saves this long after the last key,
    static constexpr qint64 kSaveDelayMs = 2000;
    // and at most this long after the first change not saved, however
    // steady the typing: a crash loses no more than that.
    static constexpr qint64 kSaveBoundMs = 10000;
    // A failed save is tried again this long after it, typing or not.
    static constexpr qint64 kRetryMs = 3000;
    // The backup folder keeps this many copies, and the first of each day.
    static constexpr int kBackupsKept = 50;

    const PageTexts& Texts() const { return texts_; }
    // Throws grave::Error for a page outside 0 to 91.
    const QStringList& Text(int page) const;
    // Replaces the text of `page` with `lines`. A line that begins with "#"
    // would read back from the text file as a page header, so such a line
    // loses its leading "#" characters here, whatever it came from.
    void Store(int page, QStringList lines);
    // Stores the text box: `paragraphs` is its text between hard line breaks,
    // `lines` as it shows them, a wrapped paragraph giving several. While
    // the paragraphs are still the page's text the page is unchanged, and
    // keeps its text as it was: wrapping alone is no edit.
    void StoreBox(int page, const QStringList& lines, const QStringList& paragraphs);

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
    //
    // Before any page takes the file's text, the texts as held here are
    // kept in the backup folder. A file that would empty pages holding text
    // here is dealt with as `emptied` says.
    TextFileMerge Merge(const QDateTime& now = QDateTime::currentDateTime(),
                        EmptiedPages emptied = EmptiedPages::Ask);
    // Writes every page to the file when it is written, after a Merge.
    // Throws grave::Error when the file cannot be written; the texts stay.
    TextFileMerge Save(const QDateTime& now = QDateTime::currentDateTime(),
                       EmptiedPages emptied = EmptiedPages::Keep);

    // Save Text: every page to `fileName`. Onto the texts' own file it is
    // a Save, with its merge and backups.
    void SaveAs(const QString& fileName, const QDateTime& now = QDateTime::currentDateTime());
    // Load Text: replaces every page with `texts`. The texts as held here
    // (the caller stores its box first), and the file when another program
    // changed it since, go into the backup folder; then the file is
    // written. Returns the backup of the texts held here; empty when there
    // was nothing to keep or the file is not written.
    QString Replace(PageTexts texts, const QDateTime& now = QDateTime::currentDateTime());

    // True when the texts hold something neither in the file nor saved
    // with Save Text.
    bool Unsaved() const { return texts_ != saved_; }
    // The texts are kept elsewhere (a copy written at close).
    void MarkSaved() {
        saved_ = texts_;
        pending_ = false;
    }

    // Save as you type: the text box changed at `nowMs` (milliseconds since
    // the epoch); a save is due kSaveDelayMs after the last change, and no
    // later than kSaveBoundMs after the first change not yet saved.
    void Typed(qint64 nowMs);
    // A save failed at `nowMs`: it is due again kRetryMs later, and the
    // bound counts from now.
    void SaveFailed(qint64 nowMs);
    bool SavePending() const { return pending_; }
    // When the pending save is due; -1 when none is pending.
    qint64 SaveDueAt() const { return pending_ ? dueAt_ : -1; }
    bool SaveDue(qint64 nowMs) const { return pending_ && nowMs >= dueAt_; }

  private:
    TextFileMerge sync(bool save, const QDateTime& now, EmptiedPages emptied);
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
    // When the first change not yet saved was typed.
    qint64 firstUnsavedAt_ = 0;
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

// Writes `bytes` (page texts that could not be written to `textFile`) to a
// copy the user can find: "<base>.unsaved-YYYYMMDD-HHMMSS[-n].txt" beside
// it, or, when that folder cannot be written, in `$XDG_DATA_HOME/Gravemoor/`
// (~/.local/share/Gravemoor/). Returns the copy's path; throws grave::Error
// with both reasons when neither can be written.
QString keepUnsavedTexts(const QString& textFile, const QByteArray& bytes, const QDateTime& now);

// "page 3", "pages 3 and 7", "pages 3, 7 and 12": pages 0 to 91 counted
// from 1, as the window counts them.
QString pageList(const std::vector<int>& pages);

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

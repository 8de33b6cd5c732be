/*
 * Holds the page texts in memory and reconciles them with one text file that other programs may
 * change as well. Open comes first: it sets the file name, the mode and the snapshots (base_,
 * saved_, bytes_, exists_) that later calls compare against. Merge and Save both run through sync,
 * which reads the file again, merges page by page, keeps copies of what is about to be lost and
 * hands the result to write. Typed and SaveFailed only record times; the caller asks SaveDue and
 * starts the save itself. The free functions below make the dated copies, check a file before it
 * is loaded and claim the lock.
 */
#include "page_text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <optional>

#include "backup_folder.h"
#include "editor_folders.h"
#include "error.h"
#include "file_io.h"
#include "file_lock.h"
#include "native_path.h"
#include "page_check.h"
#include "page_text_merge.h"
#include "page_text_scan.h"

namespace grave {
namespace {

// The parts run from year to second with fixed widths, so stamps sort as text in time order. Two
// copies made within one second get the same stamp, which is why file names may carry a number
// after it.
QString stamp(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// "<folder>/<base>.<what>-<stamp>" and ".<suffix>" for a copy beside `path`.
std::pair<QString, QString> besideName(const QString& path, const QString& what,
                                       const QDateTime& now) {
    // The name comes back in two halves so that a number can go between them when the plain name
    // is taken. "/d/text.txt" with "conflict" gives "/d/text.conflict-<stamp>" and ".txt"; for
    // "a.b.txt" only the last part counts as the suffix, and a file without one gives an empty
    // second half.
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName() +
                         QLatin1Char('.') + what + QLatin1Char('-') + stamp(now);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return {stem, suffix};
}

// A page of empty lines only counts as holding no text, just like a page without lines; a line of
// spaces does count as text.
bool holdsText(const QStringList& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString& line) { return !line.isEmpty(); });
}

// Keeps the newest `kept` backups and the first of each day; the names sort
// by date, time and number.
void pruneBackups(const QString& folder, int kept) {
    static const QRegularExpression name(
        QStringLiteral(R"(^text-(\d{8})-(\d{6})(?:-(\d+))?\.txt$)"));
    struct Backup {
        QString date, time;
        int number;
        QString file;
    };
    std::vector<Backup> backups;
    for (const QString& file :
         QDir(folder).entryList({QStringLiteral("text-*.txt")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        // The wildcard also lets through names such as "text-old.txt". They are passed over here,
        // so they neither count towards the limit nor get removed.
        if (!m.hasMatch()) continue;
        backups.push_back({m.captured(1), m.captured(2),
                           m.captured(3).isEmpty() ? 1 : m.captured(3).toInt(), file});
    }
    // This return also protects the subtraction below, which is unsigned and would wrap round to a
    // huge number with fewer backups than `kept`.
    if (backups.size() <= std::size_t(kept)) return;
    // The number is compared as a number, with 1 for a name that has none. Sorted as plain text,
    // "-10" would come before "-2", and a numbered copy before the unnumbered one made first.
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return std::tie(a.date, a.time, a.number) < std::tie(b.date, b.time, b.number);
    });
    QString day;
    const std::size_t newest = backups.size() - std::size_t(kept);
    // Only the backups older than the newest `kept` are looked at. With 52 backups and 50 kept
    // these are the entries 0 and 1: entry 0 stays as the first of its day, and entry 1 goes if it
    // is from the same day and stays if it opens another.
    for (std::size_t i = 0; i < newest; ++i) {
        const bool firstOfDay = backups[i].date != day;
        day = backups[i].date;
        if (!firstOfDay) QFile::remove(QDir(folder).filePath(backups[i].file));
    }
}

}  // namespace

// Needs at least one page, since takeLast has nothing to take from an empty list; the callers here
// check that first. With two pages the join gets a single number and so adds no comma.
QString pageList(const std::vector<int>& pages) {
    QStringList numbers;
    for (int page : pages) numbers << QString::number(page + 1);
    if (numbers.size() == 1) return QStringLiteral("page ") + numbers.front();
    const QString last = numbers.takeLast();
    return QStringLiteral("pages ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           last;
}

QString sentenceOf(const QString& text) {
    if (!text.isEmpty() && text.back() <= QLatin1Char('.')) return text;
    return text + QLatin1Char('.');
}

// After a merge that only returned its question this is false for every page, as sync clears
// `taken` then.
bool TextFileMerge::took(int page) const {
    return std::find(taken.begin(), taken.end(), page) != taken.end();
}

// The result refers into texts_, so its content changes with the next Store, merge or Replace. The
// range is checked before the cast, which would turn a negative page into a huge index.
const QStringList& PageTextFile::Text(int page) const {
    if (page < 0 || page >= kPageCount)
        throw Error(QStringLiteral("Page %1 does not exist: pages are numbered 0 to %2")
                        .arg(page)
                        .arg(kPageCount - 1));
    return texts_[std::size_t(page)];
}

void PageTextFile::Store(int page, QStringList lines) {
    Text(page);  // checks the number
    // Only marks at the very start go: "##a#b" becomes "a#b", "##" becomes an empty line that
    // still takes its place on the page, and " #a" stays as it is.
    for (QString& line : lines) {
        qsizetype marks = 0;
        while (marks < line.size() && line[marks] == QChar(kPageHeaderMark)) ++marks;
        if (marks > 0) line.remove(0, marks);
    }
    texts_[std::size_t(page)] = std::move(lines);
}

void PageTextFile::StoreBox(int page, const QStringList& lines, const QStringList& paragraphs) {
    // A page stored as one long line may be shown as two. `lines` then differs from the page
    // though nothing was typed, and storing it would turn the wrap into a real line break and mark
    // the page as changed.
    if (paragraphs == Text(page)) return;
    Store(page, lines);
}

QString PageTextFile::BackupFolder() const {
    return backupFolderOf(fileName_);
}

TextsOutcome PageTextFile::Open(const QString& fileName, bool write, const QDateTime& now) {
    using Result = TextsOutcome::Result;
    fileName_ = fileName;
    mode_ = write ? TextFileMode::Written : TextFileMode::NotWritten;
    // All three sets start out empty, so after a failed read each page counts as unchanged and
    // empty, and text typed later shows up as a change against base_.
    texts_ = base_ = saved_ = PageTexts{};
    bytes_.clear();
    exists_ = false;
    pending_ = false;
    if (!QFileInfo(fileName).isFile()) return {Result::Absent, {}, {}};
    exists_ = true;
    try {
        // The bytes are stored before they are decoded. If decoding throws, bytes_ still holds the
        // unreadable content, and sync can tell that this very content was dealt with here
        // already.
        bytes_ = readWholeFile(fileName);
        texts_ = decodeTextFile(bytes_, fileName);
        base_ = saved_ = texts_;
        return {Result::Loaded, conflictLinesMessage(fileName, pagesWithConflictLines(texts_)), {}};
    } catch (const Error& e) {
        TextsOutcome outcome{Result::Unreadable, sentenceOf(e.message()), {}};
        if (!write) {
            outcome.message += QStringLiteral(" Nothing will be written over it");
            return outcome;
        }
        // The next save writes the texts over the file, so what could not
        // be read is first kept aside.
        try {
            outcome.keptAs = keepUnreadableFile(fileName, now);
            outcome.message += QStringLiteral(
                                   " The file was copied to \"%1\"; %2 will be written anew "
                                   "as you type, at the next page change and at close")
                                   .arg(nativePath(outcome.keptAs), QFileInfo(fileName).fileName());
        } catch (const Error& copyError) {
            mode_ = TextFileMode::KeptAsIs;
            // keepUnreadableFile reads the file again, so a file that cannot be read at all may
            // fail there with the same message; the reason is then not given twice.
            outcome.message +=
                (copyError.message() == e.message()
                     ? QStringLiteral(" It could not be copied aside for the same reason.")
                     : QStringLiteral(" It could not be copied aside: ") +
                           sentenceOf(copyError.message())) +
                QStringLiteral(
                    " So it is kept as it is: the page texts are not written to it until it can "
                    "be read again. Use Save Text to keep them in a file of your choice");
        }
        return outcome;
    }
}

// Without the save flag sync writes only the outcome of a merge. Text typed here while the file
// stayed the same is left for the next Save.
TextFileMerge PageTextFile::Merge(const QDateTime& now, EmptiedPages emptied) {
    return sync(false, now, emptied);
}

TextFileMerge PageTextFile::Save(const QDateTime& now, EmptiedPages emptied) {
    return sync(true, now, emptied);
}

// The order matters: read the file, sort the pages into groups, keep copies, change the texts in
// memory, then write. A copy that cannot be kept stops the run before the step that would destroy
// what it was for.
TextFileMerge PageTextFile::sync(bool save, const QDateTime& now, EmptiedPages emptied) {
    TextFileMerge result;
    // A file that is not ours to write is read at start-up only.
    if (fileName_.isEmpty() || mode_ == TextFileMode::NotWritten) return result;
    const QString shortName = QFileInfo(fileName_).fileName();

    // Two failures are told apart here: without gotBytes the file could not be read at all, and
    // with gotBytes but no `read` its content could not be decoded. Only in the second case are
    // there bytes to copy.
    const bool exists = QFileInfo(fileName_).isFile();
    QByteArray disk;
    bool gotBytes = false;
    std::optional<PageTexts> read;
    QString why;
    if (exists) {
        try {
            disk = readWholeFile(fileName_);
            gotBytes = true;
            read = decodeTextFile(disk, fileName_);
        } catch (const Error& e) {
            why = e.message();
        }
    }
    // The bytes themselves are compared, not the time or size alone: a time
    // stamp may not move within a second, and a size may stay the same.
    bool changed = exists != exists_ || !read || disk != bytes_;
    if (mode_ == TextFileMode::KeptAsIs) {
        // Said once already: nothing happens until the file reads again,
        // and then it is merged like any change.
        if (!read) return result;
        mode_ = TextFileMode::Written;
        // Forced because the file may come back with exactly the bytes last recorded. Comparing
        // would then find no change, and a Merge would return without writing what was typed in
        // the meantime.
        changed = true;
    }

    if (changed && exists && !read) {
        // Another program left a file that cannot be read: only a save
        // replaces it, and only once a copy is kept.
        if (!save || mode_ != TextFileMode::Written) return result;
        // The same test holds after a save that kept its copy but then failed in write, since
        // bytes_ has been set to `disk` by then. The next attempt makes no second copy.
        if (!(gotBytes && exists_ && bytes_ == disk)) {
            // (Bytes as read at start-up were copied aside then.)
            try {
                // With no bytes to copy, the reason for the failed read is passed on to the
                // handler below, which puts the file in the kept-as-is mode.
                if (!gotBytes) throw Error(why);
                result.backup = keepTextBackup(BackupFolder(), disk, now);
            } catch (const Error& copyError) {
                mode_ = TextFileMode::KeptAsIs;
                result.message =
                    QStringLiteral(
                        "%1 was changed by another program and cannot be read: %2 It could not "
                        "be copied aside either: %3 So it is kept as it is: the page texts are "
                        "not written to it until it can be read again. Use Save Text to keep them "
                        "in a file of your choice.")
                        .arg(shortName, sentenceOf(why), sentenceOf(copyError.message()));
                return result;
            }
            result.message =
                QStringLiteral(
                    "%1 was changed by another program and cannot be read: %2 It is "
                    "kept as \"%3\", and %1 holds the page texts of this window again.")
                    .arg(shortName, sentenceOf(why), nativePath(result.backup));
        }
    } else if (changed && read) {
        const PageTexts& file = *read;
        for (int page = 0; page < kPageCount; ++page) {
            const std::size_t p = std::size_t(page);
            // A three-way comparison with base_ as the common ancestor. With "a" in base_ and "b"
            // in the file, a page still "a" here takes "b", a page that is "c" here is a conflict,
            // and one that is "b" here too needs nothing. A page still "a" here that is blank in
            // the file goes to `emptied`; had it been changed here as well, it would be a
            // conflict.
            if (file[p] == base_[p]) continue;
            if (texts_[p] == base_[p]) {
                if (holdsText(texts_[p]) && !holdsText(file[p]))
                    result.emptied.push_back(page);
                else
                    result.taken.push_back(page);
            } else if (texts_[p] != file[p]) {
                result.conflicts.push_back(page);
            }
        }
        if (!result.emptied.empty()) {
            if (emptied == EmptiedPages::Ask) {
                // Nothing is merged until the user has answered.
                const qsizetype count = qsizetype(result.emptied.size());
                // The values go into a single arg call, which fills the places in one pass, so a
                // percent sign in the file name is not taken for a place. One page reads "1 page
                // that holds text here", two read "2 pages that hold text here".
                result.question =
                    QStringLiteral(
                        "%1 was changed by another program, and it %2. Taking it would empty "
                        "%3 that hold%4 text here (%5).\n\nTake the file as it is? No keeps "
                        "the texts of this window and writes them back to %1.")
                        .arg(shortName,
                             std::none_of(file.begin(), file.end(), holdsText)
                                 ? QStringLiteral("now holds no page text at all")
                                 : QStringLiteral("no longer holds the text of %1")
                                       .arg(count == 1 ? QStringLiteral("a page")
                                                       : QStringLiteral("some pages")),
                             count == 1 ? QStringLiteral("1 page")
                                        : QStringLiteral("%1 pages").arg(count),
                             count == 1 ? QStringLiteral("s") : QString(),
                             pageList(result.emptied));
                result.taken.clear();
                result.conflicts.clear();
                // Returning here leaves texts_, base_ and bytes_ untouched. The file therefore
                // still counts as changed, and the call that brings the user's answer finds the
                // same differences again.
                return result;
            }
            if (emptied == EmptiedPages::Take) {
                // Both lists are in page order but their join is not, hence the sort. Clearing
                // `emptied` afterwards keeps the note about kept pages from being made at the end.
                result.taken.insert(result.taken.end(), result.emptied.begin(),
                                    result.emptied.end());
                std::sort(result.taken.begin(), result.taken.end());
                result.emptied.clear();
            }
        }
        if (!result.taken.empty()) {
            // What this window held is kept before anything of it is replaced.
            try {
                result.ownBackup = keepTextBackup(BackupFolder(), encodeTextFile(texts_), now);
            } catch (const Error& e) {
                // Nothing has been taken at this point, so the texts stay as they were and the
                // next call sees the same change again.
                throw Error(QStringLiteral("The changes another program made to %1 were not "
                                           "taken, because the copy of this window's texts could "
                                           "not be kept: ")
                                .arg(shortName) +
                            e.message());
            }
            for (int page : result.taken) {
                const std::size_t p = std::size_t(page);
                texts_[p] = file[p];
                // The text just taken is in the file, so it must not make Unsaved report a loss.
                saved_[p] = file[p];
            }
        }
        if (!result.conflicts.empty()) {
            const auto [stem, suffix] = besideName(fileName_, QStringLiteral("conflict"), now);
            // The other program's bytes are written as they were read, not encoded anew. If this
            // throws, the pages taken above already equal the file, so the next run sorts them
            // into no group and still finds the conflicts.
            result.conflictFile = writeNewFile(stem, suffix, disk);
            const bool one = result.conflicts.size() == 1;
            result.message =
                QStringLiteral(
                    "%1 was changed by another program while %2 %3 changed here too. %4 the "
                    "text of this window; %1 as the other program left it is kept as \"%5\".")
                    .arg(shortName, pageList(result.conflicts),
                         one ? QStringLiteral("was") : QStringLiteral("were"),
                         one ? QStringLiteral("It keeps") : QStringLiteral("They keep"),
                         nativePath(result.conflictFile));
        }
        // The file's texts become the new ancestor, also for pages that kept the text of here.
        // Those now differ from base_, so if the write below fails, a later change to them in the
        // file is a conflict and does not silently replace them.
        base_ = file;
    }
    // A deleted file passes here too: `disk` is empty and exists_ turns false. A Merge then stops
    // further down without writing, while a Save creates the file again.
    if (changed) {
        bytes_ = disk;
        exists_ = exists;
    }

    if (mode_ != TextFileMode::Written) return result;
    const QByteArray ours = encodeTextFile(texts_);
    // Equal texts do not mean equal bytes, as different files can decode to the same pages. A
    // Merge is content with equal texts; a Save rewrites the file unless its bytes match as well,
    // and needs no backup for that because no text is lost.
    const bool same = exists && read && *read == texts_;
    if (same && (!save || ours == disk)) {
        // The file holds every page already.
        saved_ = texts_;
        pending_ = false;
        return result;
    }
    // A look writes only what it merged; anything else is a save's job.
    if (!save && !(changed && read)) return result;
    if (changed && exists && read && !same && result.backup.isEmpty()) {
        try {
            result.backup = keepTextBackup(BackupFolder(), disk, now);
        } catch (const Error& e) {
            throw Error(QStringLiteral("%1 was not written, because the copy of what another "
                                       "program wrote there could not be kept: ")
                            .arg(shortName) +
                        e.message());
        }
    }
    write(ours);
    // Only EmptiedPages::Keep gets here with pages in the list: Ask has returned with its
    // question, and Take has moved them to `taken`.
    if (!result.emptied.empty())
        result.keptNote =
            QStringLiteral(
                "%1 was changed by another program so that it would have emptied %2. %3 the text "
                "of this window, written back to %1%4.")
                .arg(shortName, pageList(result.emptied),
                     result.emptied.size() == 1 ? QStringLiteral("It keeps")
                                                : QStringLiteral("They keep"),
                     result.backup.isEmpty()
                         ? QString()
                         : QStringLiteral("; the file as the other program left it is kept as "
                                          "\"%1\"")
                               .arg(nativePath(result.backup)));
    return result;
}

// `bytes` must be the encoding of the current texts_, because base_ and saved_ are set from texts_
// and not from the bytes. The fields change only after the file is written, so a throw leaves them
// describing what was there before.
void PageTextFile::write(const QByteArray& bytes) {
    writeFileSafely(fileName_, bytes);
    bytes_ = bytes;
    exists_ = true;
    base_ = texts_;
    saved_ = texts_;
    pending_ = false;
}

void PageTextFile::SaveAs(const QString& fileName, const QDateTime& now) {
    // Onto the texts' own file, what another program wrote there is merged
    // and kept, as at any other save.
    if (!fileName_.isEmpty() && mode_ != TextFileMode::NotWritten &&
        QFileInfo(fileName).absoluteFilePath() == QFileInfo(fileName_).absoluteFilePath()) {
        if (mode_ == TextFileMode::KeptAsIs)
            throw Error(QStringLiteral("%1 cannot be read and is kept as it is: save the page "
                                       "texts to another file")
                            .arg(QFileInfo(fileName_).fileName()));
        Save(now);
        return;
    }
    SaveText(texts_, fileName);
    // Only saved_ changes: the texts' own file has not received this text. base_, bytes_ and a
    // pending save stay as they are, so that file is still brought up to date later.
    saved_ = texts_;
}

QString PageTextFile::Replace(PageTexts texts, const QDateTime& now) {
    if (mode_ != TextFileMode::Written) {
        // The new texts live in memory only here. saved_ is left alone, so Unsaved reports them
        // until they are saved elsewhere.
        texts_ = std::move(texts);
        pending_ = false;
        return {};
    }
    // The texts as held here, with what was typed since the last save, and
    // the file too when another program has changed it since.
    QString backup;
    if (QFileInfo(fileName_).isFile()) {
        const QByteArray disk = readWholeFile(fileName_);
        // bytes_ is what this program last read or wrote, so differing bytes come from elsewhere.
        // Both copies are made before texts_ changes, and a failure in either leaves the pages as
        // they were.
        if (disk != bytes_) keepTextBackup(BackupFolder(), disk, now);
    }
    if (exists_ || std::any_of(texts_.begin(), texts_.end(), holdsText))
        backup = keepTextBackup(BackupFolder(), encodeTextFile(texts_), now);
    // The old texts are held until the write succeeds. Since write changes the other fields only
    // on success, putting texts_ back restores the whole state.
    PageTexts before = std::exchange(texts_, std::move(texts));
    try {
        write(encodeTextFile(texts_));
    } catch (...) {
        texts_ = std::move(before);
        throw;
    }
    return backup;
}

void PageTextFile::Typed(qint64 nowMs) {
    if (!pending_) firstUnsavedAt_ = nowMs;
    pending_ = true;
    // With the first key at 0 the save is due at 2000, and a key at 1000 moves it to 3000. A key
    // at 9000 would move it to 11000, but the bound holds it at 10000.
    dueAt_ = std::min(nowMs + kSaveDelayMs, firstUnsavedAt_ + kSaveBoundMs);
}

void PageTextFile::SaveFailed(qint64 nowMs) {
    pending_ = true;
    // Without a new start the old bound would already have passed, and the next key would make the
    // save due at once. If typing began at 0 and the save failed at 10000, a key at 10500 gives
    // 12500 instead of 10000.
    firstUnsavedAt_ = nowMs;
    dueAt_ = nowMs + kRetryMs;
}

TextsToLoad readTextsToLoad(const QString& fileName) {
    TextsToLoad load;
    const QByteArray bytes = readWholeFile(fileName);
    // Said as gravetool check says it, with the line.
    const ScannedTexts scanned = scanTextFile(bytes, ScanMode::Lenient, fileName);
    // Only the first fault is reported, and no page has been touched, since the texts go into
    // `load` and not into the pages in use.
    if (!scanned.faults.empty()) {
        const TextFileFault& fault = scanned.faults.front();
        throw Error(QStringLiteral("\"%1\", line %2: %3")
                        .arg(fileName)
                        .arg(fault.line)
                        .arg(faultFinding(fault).message));
    }
    load.texts = decodeTextFile(bytes, fileName);
    for (const QStringList& lines : load.texts)
        if (holdsText(lines)) ++load.pagesWithText;
    const QString name = QFileInfo(fileName).fileName();
    if (load.pagesWithText == 0)
        throw Error(QStringLiteral("\"%1\" holds no page text: loading it would empty every page")
                        .arg(fileName));
    // Pages that are listed in the file but blank count among the others. With 91 of 92 pages
    // holding text the question says "the other page", with 3 it says "the other 89 pages".
    const int others = kPageCount - load.pagesWithText;
    if (others == 0)
        load.question =
            QStringLiteral("%1 holds all %2 pages; they replace every page here. Load it?")
                .arg(name)
                .arg(kPageCount);
    else
        load.question =
            QStringLiteral("%1 holds %2 of %3 pages; the other %4 will be emptied. Load it?")
                .arg(name)
                .arg(load.pagesWithText)
                .arg(kPageCount)
                .arg(others == 1 ? QStringLiteral("page") : QStringLiteral("%1 pages").arg(others));
    return load;
}

QString keepTextBackup(const QString& folder, const QByteArray& bytes, const QDateTime& now) {
    const QString path =
        keepBackup(folder, QStringLiteral("text"), QStringLiteral(".txt"), bytes, now).path;
    // Pruning comes after the new copy is made, so that copy counts towards the limit, and a copy
    // that fails removes no older one.
    pruneBackups(folder, PageTextFile::kBackupsKept);
    return path;
}

QString keepUnsavedTexts(const QString& textFile, const QByteArray& bytes, const QDateTime& now) {
    const auto [stem, suffix] = besideName(textFile, QStringLiteral("unsaved"), now);
    try {
        return writeNewFile(stem, suffix, bytes);
    } catch (const Error& beside) {
        const QString folder = userDataFolder();
        try {
            // Thrown inside the inner try on purpose: a missing data folder is then reported
            // together with the first failure, like a folder that cannot be written.
            if (folder.isEmpty())
                throw Error(QStringLiteral("There is no folder for the user's data"));
            makeFolder(folder);
            // The stem is a full path, so only its last part is used in the data folder; the stamp
            // stays the one made for the first attempt.
            const QString name = QFileInfo(stem).fileName();
            return writeNewFile(QDir(folder).filePath(name), suffix, bytes);
        } catch (const Error& data) {
            throw Error(sentenceOf(beside.message()) + QLatin1Char(' ') +
                        sentenceOf(data.message()));
        }
    }
}

QString keepUnreadableFile(const QString& path, const QDateTime& now) {
    // Works for a file whose content cannot be decoded. One that cannot be opened throws here,
    // before any copy is begun.
    const QByteArray bytes = readWholeFile(path);
    const auto [stem, suffix] = besideName(path, QStringLiteral("unreadable"), now);
    return writeNewFile(stem, suffix, bytes);
}

QString textFileLockName(const QString& textFile) {
    return FileWriteLock::LockFileName(textFile);
}

void takeTextFileLock(FileWriteLock& lock, const QString& textFile) {
    // A wait of zero makes one attempt. Only InUse is refused; with any other result the caller
    // goes on, whether or not the lock is held.
    if (lock.TryTake(std::chrono::milliseconds(0)) != FileWriteLock::Result::InUse) return;
    const FileWriteLock::HolderInfo holder = lock.Holder();
    throw Error(QStringLiteral("%1 is open in %2 (process %3): close it first, or use Save "
                               "Text there")
                    .arg(QFileInfo(textFile).fileName(), holder.program.isEmpty()
                                                             ? QStringLiteral("another program")
                                                             : holder.program)
                    .arg(holder.pid));
}

}  // namespace grave

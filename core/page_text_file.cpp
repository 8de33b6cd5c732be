#include "page_text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <optional>

#include "backup_folder.h"
#include "error.h"
#include "file_io.h"
#include "file_lock.h"

namespace grave {
namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString stamp(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// "page 3", "pages 3 and 7", "pages 3, 7 and 12", counted from 1 as the
// window counts them.
QString pageList(const std::vector<int>& pages) {
    QStringList numbers;
    for (int page : pages) numbers << QString::number(page + 1);
    if (numbers.size() == 1) return QStringLiteral("page ") + numbers.front();
    const QString last = numbers.takeLast();
    return QStringLiteral("pages ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           last;
}

// "<folder>/<base>.<what>-<stamp>" and ".<suffix>" for a copy beside `path`.
std::pair<QString, QString> besideName(const QString& path, const QString& what,
                                       const QDateTime& now) {
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName() +
                         QLatin1Char('.') + what + QLatin1Char('-') + stamp(now);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return {stem, suffix};
}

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
        if (!m.hasMatch()) continue;
        backups.push_back({m.captured(1), m.captured(2),
                           m.captured(3).isEmpty() ? 1 : m.captured(3).toInt(), file});
    }
    if (backups.size() <= std::size_t(kept)) return;
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return std::tie(a.date, a.time, a.number) < std::tie(b.date, b.time, b.number);
    });
    QString day;
    const std::size_t newest = backups.size() - std::size_t(kept);
    for (std::size_t i = 0; i < newest; ++i) {
        const bool firstOfDay = backups[i].date != day;
        day = backups[i].date;
        if (!firstOfDay) QFile::remove(QDir(folder).filePath(backups[i].file));
    }
}

}  // namespace

QString sentenceOf(const QString& text) {
    if (!text.isEmpty() && text.back() <= QLatin1Char('.')) return text;
    return text + QLatin1Char('.');
}

bool TextFileMerge::took(int page) const {
    return std::find(taken.begin(), taken.end(), page) != taken.end();
}

const QStringList& PageTextFile::Text(int page) const {
    if (page < 0 || page >= kPageCount)
        throw Error(QStringLiteral("Page %1 does not exist: pages are numbered 0 to %2")
                        .arg(page)
                        .arg(kPageCount - 1));
    return texts_[std::size_t(page)];
}

void PageTextFile::Store(int page, QStringList lines) {
    Text(page);  // checks the number
    for (QString& line : lines) {
        qsizetype marks = 0;
        while (marks < line.size() && line[marks] == QChar(kPageHeaderMark)) ++marks;
        if (marks > 0) line.remove(0, marks);
    }
    texts_[std::size_t(page)] = std::move(lines);
}

QString PageTextFile::BackupFolder() const {
    return backupFolderOf(fileName_);
}

TextsOutcome PageTextFile::Open(const QString& fileName, bool write, const QDateTime& now) {
    using Result = TextsOutcome::Result;
    fileName_ = fileName;
    mode_ = write ? TextFileMode::Written : TextFileMode::NotWritten;
    texts_ = base_ = saved_ = PageTexts{};
    bytes_.clear();
    exists_ = false;
    pending_ = false;
    if (!QFileInfo(fileName).isFile()) return {Result::Absent, {}, {}};
    exists_ = true;
    try {
        bytes_ = readWholeFile(fileName);
        texts_ = decodeTextFile(bytes_, fileName);
        base_ = saved_ = texts_;
        return {Result::Loaded, {}, {}};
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
                                   .arg(native(outcome.keptAs), QFileInfo(fileName).fileName());
        } catch (const Error& copyError) {
            mode_ = TextFileMode::KeptAsIs;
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

TextFileMerge PageTextFile::Merge(const QDateTime& now) {
    return sync(false, now);
}

TextFileMerge PageTextFile::Save(const QDateTime& now) {
    return sync(true, now);
}

TextFileMerge PageTextFile::sync(bool save, const QDateTime& now) {
    TextFileMerge result;
    // A file that is not ours to write is read at start-up only.
    if (fileName_.isEmpty() || mode_ == TextFileMode::NotWritten) return result;
    const QString shortName = QFileInfo(fileName_).fileName();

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
        changed = true;
    }

    if (changed && exists && !read) {
        // Another program left a file that cannot be read: only a save
        // replaces it, and only once a copy is kept.
        if (!save || mode_ != TextFileMode::Written) return result;
        if (!(gotBytes && exists_ && bytes_ == disk)) {
            // (Bytes as read at start-up were copied aside then.)
            try {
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
                    .arg(shortName, sentenceOf(why), native(result.backup));
        }
    } else if (changed && read) {
        const PageTexts& file = *read;
        for (int page = 0; page < kPageCount; ++page) {
            const std::size_t p = std::size_t(page);
            if (file[p] == base_[p]) continue;
            if (texts_[p] == base_[p]) {
                texts_[p] = file[p];
                saved_[p] = file[p];
                result.taken.push_back(page);
            } else if (texts_[p] != file[p]) {
                result.conflicts.push_back(page);
            }
        }
        if (!result.conflicts.empty()) {
            const auto [stem, suffix] = besideName(fileName_, QStringLiteral("conflict"), now);
            result.conflictFile = writeNewFile(stem, suffix, disk);
            const bool one = result.conflicts.size() == 1;
            result.message =
                QStringLiteral(
                    "%1 was changed by another program while %2 %3 changed here too. %4 the "
                    "text of this window; %1 as the other program left it is kept as \"%5\".")
                    .arg(shortName, pageList(result.conflicts),
                         one ? QStringLiteral("was") : QStringLiteral("were"),
                         one ? QStringLiteral("It keeps") : QStringLiteral("They keep"),
                         native(result.conflictFile));
        }
        base_ = file;
    }
    if (changed) {
        bytes_ = disk;
        exists_ = exists;
    }

    if (mode_ != TextFileMode::Written) return result;
    const QByteArray ours = encodeTextFile(texts_);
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
    return result;
}

void PageTextFile::write(const QByteArray& bytes) {
    writeFileSafely(fileName_, bytes);
    bytes_ = bytes;
    exists_ = true;
    base_ = texts_;
    saved_ = texts_;
    pending_ = false;
}

void PageTextFile::SaveAs(const QString& fileName) {
    SaveText(texts_, fileName);
    saved_ = texts_;
}

QString PageTextFile::Replace(PageTexts texts, const QDateTime& now) {
    if (mode_ != TextFileMode::Written) {
        texts_ = std::move(texts);
        pending_ = false;
        return {};
    }
    QString backup;
    if (QFileInfo(fileName_).isFile())
        backup = keepTextBackup(BackupFolder(), readWholeFile(fileName_), now);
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
    pending_ = true;
    dueAt_ = nowMs + kSaveDelayMs;
}

TextsToLoad readTextsToLoad(const QString& fileName) {
    TextsToLoad load;
    load.texts = decodeTextFile(readWholeFile(fileName), fileName);
    for (const QStringList& lines : load.texts)
        if (holdsText(lines)) ++load.pagesWithText;
    const QString name = QFileInfo(fileName).fileName();
    if (load.pagesWithText == 0)
        throw Error(QStringLiteral("\"%1\" holds no page text: loading it would empty every page")
                        .arg(fileName));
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
    pruneBackups(folder, PageTextFile::kBackupsKept);
    return path;
}

QString keepUnreadableFile(const QString& path, const QDateTime& now) {
    const QByteArray bytes = readWholeFile(path);
    const auto [stem, suffix] = besideName(path, QStringLiteral("unreadable"), now);
    return writeNewFile(stem, suffix, bytes);
}

QString textFileLockName(const QString& textFile) {
    return FileWriteLock::LockFileName(textFile);
}

void takeTextFileLock(FileWriteLock& lock, const QString& textFile) {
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

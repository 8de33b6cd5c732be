/*
 * Checks how page texts are read from their file, held in a PageTextFile and written back while
 * other programs may change the same file. The usual path is Open, then Store for edits, then
 * Merge or Save, which compare page by page what was last read or written, what is held here and
 * what is on disk. Times are passed in or come from a clock the test sets, so due times and file
 * names can be checked exactly. Further tests cover backups, loading another file, the write lock,
 * the wait before a changed file is read, and the save timer.
 */
#include "page_text_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "error.h"
#include "file_io.h"
#include "page_text_merge.h"
#include "test_support.h"
#include "text_file_sync.h"
#include "texts_loaded_notice.h"

namespace {

using namespace grave;
using grave::test::readBytes;
using grave::test::writeBytes;

// "A|B" gives two lines. An empty text gives a list with one empty line and not an empty page, so
// callers that mean an empty page use QStringList() instead.
QStringList lines(const char* text) {
    return QString::fromUtf8(text).split(u'|');
}

class PageTextFileTest : public ::testing::Test {
  protected:
    PageTextFileTest() { path = dir.filePath(QStringLiteral("text.txt")); }
    // The body runs before dir is destroyed, so the folder can be written to again by the time
    // QTemporaryDir removes it.
    ~PageTextFileTest() override {
        QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Opens `path` for writing, holding `texts`.
    void openWith(const PageTexts& texts) {
        writeBytes(path, encodeTextFile(texts));
        // An ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(file.Open(path, true, when).result, TextsOutcome::Result::Loaded);
    }
    QStringList backups() const {
        // The folder need not exist: entryList() then gives an empty list, which is how a test
        // sees that no backup was made.
        return QDir(file.BackupFolder()).entryList(QDir::Files, QDir::Name);
    }
    QStringList conflicts() const {
        return QDir(dir.path()).entryList({QStringLiteral("text.conflict-*")}, QDir::Files);
    }

    // Declared first and so destroyed last: the folder is still there while file is destroyed.
    QTemporaryDir dir;
    QString path;
    PageTextFile file;
    // One fixed moment, so the stamp in a file name is known beforehand. Two files made with it
    // want the same name, and the later one has to take another.
    const QDateTime when{QDate(2026, 12, 16), QTime(13, 15, 0)};
};

TEST_F(PageTextFileTest, StoredLinesNeverBeginWithAHeaderMark) {
    // In the file a line beginning with "#" heads a page, so a stored line that began with one
    // would be read back as a header. Store strips every leading mark: "##" becomes an empty line,
    // while "a#b" and " #c" stay, as their marks do not come first.
    file.Store(4, {QStringLiteral("#12"), QStringLiteral("##"), QStringLiteral("a#b"), QString(),
                   QStringLiteral(" #c")});
    EXPECT_EQ(file.Text(4), QStringList({QStringLiteral("12"), QString(), QStringLiteral("a#b"),
                                         QString(), QStringLiteral(" #c")}));
    // Pages run from 0 to 91. The first number past either end throws.
    EXPECT_THROW(file.Text(92), Error);
    EXPECT_THROW(file.Store(-1, {}), Error);
    const QString saved = dir.filePath(QStringLiteral("texts.txt"));
    file.SaveAs(saved);
    // A second object reads the saved file, which shows that stripped lines and empty lines
    // survive being written and read.
    PageTextFile reread;
    EXPECT_EQ(reread.Open(saved, false).result, TextsOutcome::Result::Loaded);
    EXPECT_EQ(reread.Texts(), file.Texts());
    // Marks are dropped at the start of each line within the text, so the one after the newline
    // goes too, while the "#" after the a stays.
    EXPECT_EQ(withoutHeaderMarks(QStringLiteral("#a#\n#")), QStringLiteral("a\n"));
}

// A file a merge left conflict lines in loads as it is, and the load says
// on which pages, whether the file is written or only read; a file without
// any says nothing.
TEST_F(PageTextFileTest, ConflictLinesAreLoadedAsTheyAreAndTheirPagesNamed) {
    PageTexts texts;
    // Pages are counted from 0 in the code and from 1 in messages, so pages 1 and 10 are told as 2
    // and 11.
    texts[1] = lines("<<<<<<< ours|A|=======|B|>>>>>>> theirs");
    // An opening mark alone is enough for the page to be named.
    texts[10] = lines("x|<<<<<<< HEAD");
    writeBytes(path, encodeTextFile(texts));
    for (const bool write : {true, false}) {
        const TextsOutcome outcome = file.Open(path, write, when);
        EXPECT_EQ(outcome.result, TextsOutcome::Result::Loaded);
        EXPECT_EQ(outcome.message, conflictLinesMessage(path, {1, 10}));
        EXPECT_TRUE(outcome.message.startsWith(
            QStringLiteral("text.txt holds conflict lines left by a merge on pages 2 and 11.")))
            << outcome.message.toStdString();
        EXPECT_EQ(file.Texts(), texts);
    }
    texts[1] = lines("A");
    // Seven "<" followed directly by a letter are plain text. With page 1 rewritten as well, the
    // next load has nothing to say.
    texts[10] = lines("x|<<<<<<<x");
    writeBytes(path, encodeTextFile(texts));
    EXPECT_EQ(file.Open(path, true, when).message, QString());
}

// A "#" inside a line of the file is kept as read; a store drops the marks
// that begin a line, whatever put them there, and no others.
TEST_F(PageTextFileTest, StoreDropsLeadingHashMarksWhateverTheirSource) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("A#B")};
    openWith(texts);
    EXPECT_EQ(file.Text(0), texts[0]);
    // Both leading marks go, and the one at the end of "B#" stays.
    file.Store(0, {QStringLiteral("##A"), QStringLiteral("B#")});
    EXPECT_EQ(file.Text(0), QStringList({QStringLiteral("A"), QStringLiteral("B#")}));
}

TEST_F(PageTextFileTest, UnreadableFileIsCopiedUnderANameNoFileHas) {
    // FF and FE cannot occur in UTF-8. The copies are made byte for byte and the source stays in
    // place; the second copy, made for the same second, gets "-2" and leaves the first alone.
    writeBytes(path, "\xFF\xFE broken");
    const QString first = keepUnreadableFile(path, when);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("text.unreadable-20261216-131500.txt")));
    const QString second = keepUnreadableFile(path, when);
    EXPECT_EQ(second, dir.filePath(QStringLiteral("text.unreadable-20261216-131500-2.txt")));
    EXPECT_EQ(readBytes(first), QByteArray("\xFF\xFE broken"));
    EXPECT_EQ(readBytes(second), QByteArray("\xFF\xFE broken"));
    EXPECT_EQ(readBytes(path), QByteArray("\xFF\xFE broken"));
    // Without a source there is nothing to copy, and the call throws instead of returning a name.
    EXPECT_THROW(keepUnreadableFile(dir.filePath(QStringLiteral("absent.txt")), when), Error);
}

// One page each of every way a page can stand when another program has
// changed the file since it was last read or written.
struct MergeCase {
    const char* name;
    const char* base;  // "|" between lines; "" is an empty page
    const char* here;
    const char* disk;
    const char* result;
    // taken means the page took the file's text. conflict means both sides changed it to different
    // texts, and then the text held here wins. With neither, the page stays as it is held: nothing
    // changed, only this side did, or both made the same change.
    bool taken, conflict;
};

TEST_F(PageTextFileTest, MergeTakesWhatOnlyTheFileChangedAndKeepsWhatChangedHere) {
    // A case's index is its page, so one merge handles all seven. The order of the steps makes the
    // three sides: openWith() sets what was last read, Store() makes the changes here, and writing
    // diskBytes afterwards plays the other program. Opening after the stores would replace the
    // stored texts.
    const MergeCase cases[] = {
        {"unchanged_both", "A", "A", "A", "A", false, false},
        {"changed_on_disk_only", "A", "A", "A|added", "A|added", true, false},
        {"filled_on_disk_only", "", "", "new", "new", true, false},
        {"changed_here_only", "A", "typed", "A", "typed", false, false},
        {"changed_both_alike", "A", "same", "same", "same", false, false},
        {"changed_both_apart", "A", "typed", "theirs", "typed", false, true},
        {"emptied_on_disk_changed_here", "A", "typed", "", "typed", false, true},
    };
    PageTexts base, disk;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString b = QString::fromUtf8(cases[i].base);
        // lines() would turn "" into one empty line, which is not an empty page.
        base[i] = b.isEmpty() ? QStringList() : lines(cases[i].base);
    }
    openWith(base);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString h = QString::fromUtf8(cases[i].here);
        file.Store(int(i), h.isEmpty() ? QStringList() : lines(cases[i].here));
        const QString d = QString::fromUtf8(cases[i].disk);
        disk[i] = d.isEmpty() ? QStringList() : lines(cases[i].disk);
    }
    const QByteArray diskBytes = encodeTextFile(disk);
    writeBytes(path, diskBytes);

    const TextFileMerge merge = file.Save(when);
    std::vector<int> taken, conflicting;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const MergeCase& c = cases[i];
        const QString r = QString::fromUtf8(c.result);
        EXPECT_EQ(file.Text(int(i)), r.isEmpty() ? QStringList() : lines(c.result)) << c.name;
        EXPECT_EQ(merge.took(int(i)), c.taken) << c.name;
        // Collects pages 1 and 2 as taken and 5 and 6 as conflicting; the message below calls the
        // latter 6 and 7.
        if (c.taken) taken.push_back(int(i));
        if (c.conflict) conflicting.push_back(int(i));
    }
    EXPECT_EQ(merge.taken, taken);
    EXPECT_EQ(merge.conflicts, conflicting);
    // The file as the other program left it, beside it and in the backups.
    EXPECT_EQ(merge.conflictFile,
              dir.filePath(QStringLiteral("text.conflict-20261216-131500.txt")));
    EXPECT_EQ(readBytes(merge.conflictFile), diskBytes);
    EXPECT_EQ(readBytes(merge.backup), diskBytes);
    EXPECT_EQ(merge.message,
              QStringLiteral("text.txt was changed by another program while pages 6 and 7 were "
                             "changed here too. They keep the text of this window; text.txt as "
                             "the other program left it is kept as \"%1\".")
                  .arg(QDir::toNativeSeparators(merge.conflictFile)));
    // The file holds the result, and the next save has nothing to merge.
    EXPECT_EQ(readBytes(path), encodeTextFile(file.Texts()));
    EXPECT_FALSE(file.Unsaved());
    // The first save made its result the new common state, so this one takes no page and leaves no
    // further backup or conflict file, although the texts once differed.
    const TextFileMerge again = file.Save(when);
    EXPECT_TRUE(again.taken.empty() && again.conflicts.empty() && again.backup.isEmpty());
    EXPECT_EQ(conflicts().size(), 1);
    // The file as the other program left it, and the texts as held here
    // before pages took the file's text.
    EXPECT_EQ(backups().size(), 2);
}

TEST_F(PageTextFileTest, OneConflictNamesItsPageAsTheWindowCountsIt) {
    PageTexts texts;
    // Index 91 is the last page, which the message has to call 92.
    texts[91] = QStringList{QStringLiteral("last")};
    openWith(texts);
    file.Store(91, {QStringLiteral("here")});
    texts[91] = QStringList{QStringLiteral("there")};
    writeBytes(path, encodeTextFile(texts));
    // A second conflict at the same second takes a name of its own.
    writeBytes(dir.filePath(QStringLiteral("text.conflict-20261216-131500.txt")), "earlier");
    // Merge without Save already settles the conflict and keeps the other program's version beside
    // the file.
    const TextFileMerge merge = file.Merge(when);
    EXPECT_EQ(merge.conflicts, std::vector<int>{91});
    EXPECT_EQ(merge.conflictFile,
              dir.filePath(QStringLiteral("text.conflict-20261216-131500-2.txt")));
    EXPECT_TRUE(
        merge.message.contains(QStringLiteral("while page 92 was changed here too. It "
                                              "keeps the text of this window")))
        << merge.message.toStdString();
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("text.conflict-20261216-131500.txt"))),
              QByteArray("earlier"));
}

TEST_F(PageTextFileTest, LookingWithoutChangesWritesNothingAndSavingNoBackup) {
    // A file in another form than the one written (LF, no byte-order mark).
    writeBytes(path, "#0\nA\n#3\nB\n");
    ASSERT_EQ(file.Open(path, true, when).result, TextsOutcome::Result::Loaded);
    // The file is still as it was read, so there is nothing to take, and its form is not changed
    // just for being looked at.
    TextFileMerge merge = file.Merge(when);
    EXPECT_TRUE(merge.taken.empty() && merge.backup.isEmpty() && merge.message.isEmpty());
    EXPECT_EQ(readBytes(path), QByteArray("#0\nA\n#3\nB\n"));

    file.Store(3, {QStringLiteral("C")});
    // The edit makes Save write the whole file in its own form. It needs no backup, because no
    // other program has changed the file since it was opened.
    merge = file.Save(when);
    EXPECT_TRUE(merge.backup.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file.BackupFolder()));
    EXPECT_EQ(readBytes(path), encodeTextFile(file.Texts()));
}

TEST_F(PageTextFileTest, MergeOnlyWritesWhenTheResultDiffersFromTheFile) {
    PageTexts texts;
    texts[5] = QStringList{QStringLiteral("five")};
    openWith(texts);
    // Another program adds a line to page 5; nothing was changed here.
    texts[5] << QStringLiteral("added");
    // Holds the same text as `texts`, but with LF line ends, a form encodeTextFile() does not
    // write. Comparing the bytes afterwards therefore shows whether the merge rewrote a file whose
    // text already was the result.
    const QByteArray theirs = "\xEF\xBB\xBF#5\nfive\nadded\n";
    writeBytes(path, theirs);
    TextFileMerge merge = file.Merge(when);
    EXPECT_EQ(merge.taken, std::vector<int>{5});
    EXPECT_EQ(file.Text(5), texts[5]);
    EXPECT_EQ(readBytes(path), theirs);
    EXPECT_TRUE(merge.backup.isEmpty());

    // With a page changed here, the merge is written, the file kept first.
    file.Store(1, {QStringLiteral("one")});
    texts[7] = QStringList{QStringLiteral("seven")};
    writeBytes(path, encodeTextFile(texts));
    merge = file.Merge(when);
    EXPECT_EQ(merge.taken, std::vector<int>{7});
    EXPECT_EQ(readBytes(merge.backup), encodeTextFile(texts));
    // Page 1 is added only now: the backup above must equal the file before the merge, without the
    // page typed here, and the file after the merge must hold both changes.
    texts[1] = QStringList{QStringLiteral("one")};
    EXPECT_EQ(readBytes(path), encodeTextFile(texts));
}

TEST_F(PageTextFileTest, FileRemovedByAnotherProgramIsWrittenAgain) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("zero")};
    openWith(texts);
    // An absent file is not taken for one with 92 empty pages. Merge takes nothing and leaves it
    // absent; Save writes the texts again, although no page was changed here.
    QFile::remove(path);
    EXPECT_TRUE(file.Merge(when).taken.empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    file.Save(when);
    EXPECT_EQ(readBytes(path), encodeTextFile(texts));
}

TEST_F(PageTextFileTest, FileChangedIntoAnUnreadableOneIsKeptBeforeTheSaveReplacesIt) {
    PageTexts texts;
    texts[2] = QStringList{QStringLiteral("two")};
    openWith(texts);
    // The byte FF makes the file unreadable as UTF-8, so there are no pages to merge with.
    writeBytes(path, "#2\r\nbroken \xFF\r\n");
    // A look leaves it to the save.
    EXPECT_TRUE(file.Merge(when).message.isEmpty());
    EXPECT_EQ(readBytes(path), QByteArray("#2\r\nbroken \xFF\r\n"));
    // Save puts the texts held here in place of the file, but its bytes go to the backup first,
    // and the message says where they are.
    const TextFileMerge merge = file.Save(when);
    EXPECT_EQ(readBytes(merge.backup), QByteArray("#2\r\nbroken \xFF\r\n"));
    EXPECT_TRUE(merge.message.contains(QDir::toNativeSeparators(merge.backup)))
        << merge.message.toStdString();
    EXPECT_EQ(readBytes(path), encodeTextFile(texts));
}

// A file larger than any the programs read cannot be read nor copied,
// whoever runs the test; a sparse one takes no room.
void makeTooLargeToRead(const QString& path, const QByteArray& head) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The readable head lets the test check later that the file was left alone.
    f.write(head);
    // One byte over the limit is enough; the length is set without writing the rest.
    ASSERT_TRUE(f.resize(kMaxInputFileSize + 1));
}

TEST_F(PageTextFileTest, FileThatCanNeitherBeReadNorCopiedIsKeptAsItIsUntilItReads) {
    makeTooLargeToRead(path, "#0\r\nkeep me\r\n");
    const TextsOutcome outcome = file.Open(path, true, when);
    // No copy could be made, so keptAs is empty and the file goes into the KeptAsIs mode. Saving
    // over it now would destroy the only copy of its text, so Save must leave it alone.
    EXPECT_EQ(outcome.result, TextsOutcome::Result::Unreadable);
    EXPECT_TRUE(outcome.keptAs.isEmpty());
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("kept as it is")))
        << outcome.message.toStdString();
    EXPECT_EQ(file.Mode(), TextFileMode::KeptAsIs);
    EXPECT_FALSE(file.Writes());

    file.Store(0, {QStringLiteral("typed")});
    EXPECT_TRUE(file.Save(when).message.isEmpty());  // said once, at the load
    EXPECT_EQ(QFileInfo(path).size(), kMaxInputFileSize + 1);
    QFile head(path);
    ASSERT_TRUE(head.open(QIODevice::ReadOnly));
    // The head is exactly 13 bytes: 4 for the header line and 9 for the text line, with their line
    // ends.
    EXPECT_EQ(head.read(13), QByteArray("#0\r\nkeep me\r\n"));
    head.close();
    // The typing is not lost: it stays here as unsaved until the file can be written.
    EXPECT_TRUE(file.Unsaved());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("text.txt")});

    // Once it reads again it is merged like any change, and written.
    PageTexts fixed;
    fixed[0] = QStringList{QStringLiteral("keep me")};
    fixed[1] = QStringList{QStringLiteral("one")};
    writeBytes(path, encodeTextFile(fixed));
    const TextFileMerge merge = file.Save(when);
    EXPECT_TRUE(file.Writes());
    // Nothing was ever read from the file, so each page counts as empty before. Page 0 was then
    // filled on both sides with different texts and page 1 only in the file.
    EXPECT_EQ(merge.conflicts, std::vector<int>{0});
    EXPECT_EQ(merge.taken, std::vector<int>{1});
    EXPECT_EQ(file.Text(0), QStringList{QStringLiteral("typed")});
    EXPECT_EQ(file.Text(1), QStringList{QStringLiteral("one")});
    EXPECT_EQ(readBytes(path), encodeTextFile(file.Texts()));
}

TEST_F(PageTextFileTest, SaveIsDueTwoSecondsAfterTheLastChange) {
    struct Step {
        const char* what;
        qint64 typedAt;  // -1: no typing at this step
        qint64 askedAt;
        bool due;
    };
    // The delay is 2000 ms. Typing at 1000 makes the save due at 3000 and not yet at 2999; typing
    // at 2500 moves it to 4500. The steps share one file, so each relies on the typing before it,
    // and asking does not use up a due save.
    const Step steps[] = {
        {"typed", 1000, 1000, false},  {"just_before", -1, 2999, false},
        {"on_time", -1, 3000, true},   {"typed_again", 2500, 3000, false},
        {"moved_on", -1, 4499, false}, {"due_again", -1, 4500, true},
    };
    EXPECT_FALSE(file.SavePending());
    // -1 stands for no save being due at any time.
    EXPECT_EQ(file.SaveDueAt(), -1);
    for (const Step& s : steps) {
        if (s.typedAt >= 0) file.Typed(s.typedAt);
        EXPECT_TRUE(file.SavePending()) << s.what;
        EXPECT_EQ(file.SaveDue(s.askedAt), s.due) << s.what;
    }
    EXPECT_EQ(file.SaveDueAt(), 2500 + PageTextFile::kSaveDelayMs);
    // Save needs an open file to write to. It also clears the pending change, so that even a much
    // later time finds nothing due.
    openWith({});
    file.Typed(0);
    file.Save(when);
    EXPECT_FALSE(file.SavePending());
    EXPECT_FALSE(file.SaveDue(100000));
}

TEST_F(PageTextFileTest, ReplaceKeepsTheFileAsItWasInTheBackupFolder) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("old")};
    openWith(texts);
    const QByteArray before = readBytes(path);
    PageTexts loaded;
    loaded[4] = QStringList{QStringLiteral("new")};
    // Replace writes at once: the old bytes go to the backup folder and the loaded texts to the
    // file. It replaces all pages, so page 0 becomes empty although only page 4 is loaded with
    // text.
    const QString backup = file.Replace(loaded, when);
    EXPECT_EQ(backup, file.BackupFolder() + QStringLiteral("/text-20261216-131500.txt"));
    EXPECT_EQ(readBytes(backup), before);
    EXPECT_EQ(file.Texts(), loaded);
    EXPECT_EQ(readBytes(path), encodeTextFile(loaded));

    // Not written: the texts only.
    PageTextFile readOnly;
    ASSERT_EQ(readOnly.Open(path, false).result, TextsOutcome::Result::Loaded);
    // An empty name means that no backup was made: a file opened only for reading is not written,
    // so there is nothing to keep a copy of.
    EXPECT_TRUE(readOnly.Replace(texts, when).isEmpty());
    EXPECT_EQ(readOnly.Texts(), texts);
    EXPECT_EQ(readBytes(path), encodeTextFile(loaded));
}

TEST_F(PageTextFileTest, BackupFolderKeepsTheNewestFiftyAndTheFirstOfEachDay) {
    const QString folder = dir.filePath(QStringLiteral("text.txt.backup"));
    // 25 backups on each of two days, then 10 on a third, a minute apart.
    QStringList made;
    // Makes 60 backups, oldest first. Ten are older than the newest 50, but the very first is also
    // the first of its day and stays, so 60 - 9 = 51 remain. The first ones of the other two days
    // are among the newest 50 anyway.
    for (int day = 0; day < 3; ++day)
        for (int i = 0; i < (day == 2 ? 10 : 25); ++i)
            made << keepTextBackup(folder, QByteArray::number(day * 100 + i),
                                   QDateTime(QDate(2026, 12, 14 + day), QTime(8, i, 0)));
    const QStringList kept = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(kept.size(), PageTextFile::kBackupsKept + 1);
    EXPECT_TRUE(kept.contains(QStringLiteral("text-20261214-080000.txt")));
    // Minutes 1 to 9 of the first day are the nine that go; minute 10 is the oldest of the newest
    // 50.
    EXPECT_FALSE(kept.contains(QStringLiteral("text-20261214-080100.txt")));
    EXPECT_FALSE(kept.contains(QStringLiteral("text-20261214-080900.txt")));
    EXPECT_TRUE(kept.contains(QStringLiteral("text-20261214-081000.txt")));
    EXPECT_TRUE(kept.contains(QStringLiteral("text-20261216-080900.txt")));
    // The content tells the day and the minute: 2 * 100 + 9 is the last one made.
    EXPECT_EQ(readBytes(made.back()), QByteArray("209"));
    // Two at the same second keep both.
    const QString a = keepTextBackup(folder, "a", when);
    const QString b = keepTextBackup(folder, "b", when);
    EXPECT_NE(a, b);
    EXPECT_EQ(readBytes(a), QByteArray("a"));
    EXPECT_EQ(readBytes(b), QByteArray("b"));
}

struct LoadCase {
    const char* name;
    QByteArray bytes;
    int pages;  // -1: refused
    // For a refused file this is part of the error message, otherwise the whole question.
    const char* said;
};

TEST_F(PageTextFileTest, LoadTextSaysWhatTheFileHoldsOrRefusesIt) {
    PageTexts three, allButOne, all;
    for (int page : {0, 5, 90}) three[std::size_t(page)] = QStringList{QStringLiteral("x")};
    for (int page = 0; page < kPageCount; ++page) {
        all[std::size_t(page)] = QStringList{QStringLiteral("x")};
        if (page != 7) allButOne[std::size_t(page)] = QStringList{QStringLiteral("x")};
    }
    // Empty lines are not text, so a file of headers and empty lines is refused like an empty one.
    // Text without a header is refused for a reason of its own. With 3 pages filled, 92 - 3 = 89
    // would be emptied; a single page gets its own wording, and a full file has no page to warn
    // about.
    const LoadCase cases[] = {
        {"empty", "", -1, "holds no page text"},
        {"byte_order_mark_only", "\xEF\xBB\xBF", -1, "holds no page text"},
        {"headers_only", "#5\r\n", -1, "holds no page text"},
        {"empty_lines_only", "#5\r\n\r\n\r\n#6\r\n", -1, "holds no page text"},
        {"headerless", "just lines\r\n", -1, "holds no page header line"},
        {"three_pages", encodeTextFile(three), 3,
         "texts.txt holds 3 of 92 pages; the other 89 pages will be emptied. Load it?"},
        {"all_but_one", encodeTextFile(allButOne), 91,
         "texts.txt holds 91 of 92 pages; the other page will be emptied. Load it?"},
        {"all", encodeTextFile(all), 92,
         "texts.txt holds all 92 pages; they replace every page here. Load it?"},
    };
    const QString texts = dir.filePath(QStringLiteral("texts.txt"));
    for (const LoadCase& c : cases) {
        writeBytes(texts, c.bytes);
        // A refusal comes as an Error, whose message must give the full path besides the reason.
        // The failures here are not fatal, so the remaining cases still run.
        if (c.pages < 0) {
            try {
                readTextsToLoad(texts);
                ADD_FAILURE() << c.name << " was not refused";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.said)))
                    << c.name << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(texts)) << c.name;
            }
            continue;
        }
        const TextsToLoad load = readTextsToLoad(texts);
        EXPECT_EQ(load.pagesWithText, c.pages) << c.name;
        EXPECT_EQ(load.question, QString::fromUtf8(c.said)) << c.name;
    }
}

TEST_F(PageTextFileTest, WriteLockIsRefusedWhileAnotherHolderRuns) {
    {
        // As the page editor holds it while it runs.
        QLockFile held(textFileLockName(path));
        // By default QLockFile takes a lock older than 30 seconds for stale. Zero turns that limit
        // off, so a holder that runs for long keeps its lock.
        held.setStaleLockTime(0);
        ASSERT_TRUE(held.tryLock(0));
        // A lock file of another live process, as another program leaves it.
        try {
            FileWriteLock lock(path);
            // The lock is refused even to a second holder in the same process. The holder is the
            // test itself, so the message has to carry this process's own name and id.
            takeTextFileLock(lock, path);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("text.txt is open in %1 (process %2): close it first, or use "
                                     "Save Text there")
                          .arg(QCoreApplication::applicationName())
                          .arg(QCoreApplication::applicationPid()));
        }
    }
    // Released: taken, and given up again at the end.
    {
        // `held` went with its block, so the lock is free. This lock is given up in the same way
        // when the block ends, and the lock file goes with it.
        FileWriteLock lock(path);
        takeTextFileLock(lock, path);
        EXPECT_TRUE(QFileInfo::exists(textFileLockName(path)));
    }
    EXPECT_FALSE(QFileInfo::exists(textFileLockName(path)));
}

// Another program empties text.txt (a shell redirection onto the file it
// reads): pages holding text here are never emptied without asking.
struct EmptiedCase {
    const char* name;
    QByteArray disk;  // what the other program leaves
    // Ask changes nothing and returns a question. Keep holds on to the pages and writes them back.
    // Take accepts that they are emptied.
    EmptiedPages rule;
    bool emptiedHere;  // the window's texts are gone afterwards
};

TEST_F(PageTextFileTest, FileThatWouldEmptyPagesIsNotTakenWithoutAsking) {
    PageTexts held;
    held[0] = QStringList{QStringLiteral("zero")};
    held[3] = QStringList{QStringLiteral("three")};
    held[7] = QStringList{QStringLiteral("seven"), QStringLiteral("more")};
    PageTexts oneLeft;
    oneLeft[3] = held[3];
    oneLeft[9] = QStringList{QStringLiteral("new on nine")};
    const EmptiedCase cases[] = {
        {"truncated_asks", QByteArray(), EmptiedPages::Ask, false},
        {"headers_only_asks", encodeTextFile({}), EmptiedPages::Ask, false},
        {"truncated_kept", QByteArray(), EmptiedPages::Keep, false},
        {"truncated_taken", QByteArray(), EmptiedPages::Take, true},
    };
    for (const EmptiedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without backups, since asking must leave none, and openWith() brings
        // the held texts back after a case that changed the file or emptied the pages.
        QDir(file.BackupFolder()).removeRecursively();
        openWith(held);
        writeBytes(path, c.disk);
        const TextFileMerge merge = file.Merge(when, c.rule);
        // For Ask and Keep the list names the pages the file would empty. With Take they count as
        // taken instead, and this list stays empty.
        EXPECT_EQ(merge.emptied,
                  (c.rule == EmptiedPages::Take ? std::vector<int>{} : std::vector<int>{0, 3, 7}));
        if (c.rule == EmptiedPages::Ask) {
            EXPECT_TRUE(merge.question.contains(QStringLiteral("now holds no page text at all")))
                << merge.question.toStdString();
            EXPECT_TRUE(merge.question.contains(QStringLiteral("would empty 3 pages")))
                << merge.question.toStdString();
            EXPECT_TRUE(merge.question.contains(QStringLiteral("pages 1, 4 and 8")));
            EXPECT_EQ(file.Texts(), held);
            EXPECT_EQ(readBytes(path), c.disk);
            EXPECT_TRUE(backups().isEmpty());
        } else if (c.rule == EmptiedPages::Keep) {
            EXPECT_EQ(file.Texts(), held);
            // Written back; the file as it was left is kept.
            EXPECT_EQ(readBytes(path), encodeTextFile(held));
            // The other program's file was empty, so its backup is empty as well; it is kept all
            // the same.
            EXPECT_EQ(readBytes(merge.backup), c.disk);
            EXPECT_TRUE(merge.keptNote.contains(QStringLiteral("pages 1, 4 and 8")));
            EXPECT_TRUE(merge.keptNote.contains(QDir::toNativeSeparators(merge.backup)));
        } else {
            EXPECT_EQ(file.Texts(), PageTexts{});
            EXPECT_EQ(merge.taken, (std::vector<int>{0, 3, 7}));
            // What the window held is kept before the file's text is taken.
            EXPECT_EQ(readBytes(merge.ownBackup), encodeTextFile(held));
        }
    }

    // Pages the file still holds, or fills, are taken; only the page it
    // empties is asked about, and a save keeps it by default.
    QDir(file.BackupFolder()).removeRecursively();
    openWith(held);
    file.Store(7, {QStringLiteral("typed here")});
    // Compared with what was opened, the file now empties pages 0 and 7, leaves 3 alone and fills
    // 9. Page 7 was typed in here, so it is a conflict and not part of the question, which leaves
    // page 0 alone to ask about.
    writeBytes(path, encodeTextFile(oneLeft));
    const TextFileMerge asked = file.Merge(when);
    EXPECT_EQ(asked.emptied, std::vector<int>{0});
    EXPECT_TRUE(asked.question.contains(QStringLiteral("would empty 1 page that holds")))
        << asked.question.toStdString();
    EXPECT_TRUE(asked.question.contains(QStringLiteral("(page 1)")));
    const TextFileMerge saved = file.Save(when);
    // Page 9 is still there to be taken, so the merge that asked had not taken it: a question
    // holds back the whole merge and not only the pages it names.
    EXPECT_EQ(saved.taken, std::vector<int>{9});
    EXPECT_EQ(saved.conflicts, std::vector<int>{7});
    EXPECT_EQ(file.Text(0), held[0]);
    EXPECT_EQ(file.Text(9), oneLeft[9]);
    PageTexts before = held;
    before[7] = QStringList{QStringLiteral("typed here")};
    // The copy has page 7 as typed and no page 9, so it was made before the file's text came in.
    EXPECT_EQ(readBytes(saved.ownBackup), encodeTextFile(before));
}

TEST_F(PageTextFileTest, BoxThatOnlyWrapsAPageLeavesItUnchanged) {
    PageTexts texts;
    texts[2] = QStringList{QStringLiteral("a line the box wraps"), QStringLiteral("short")};
    openWith(texts);
    // Shown wrapped, not edited: the page keeps its text, so the file's
    // change of it is taken.
    file.StoreBox(
        2, {QStringLiteral("a line the "), QStringLiteral("box wraps"), QStringLiteral("short")},
        texts[2]);
    EXPECT_EQ(file.Text(2), texts[2]);
    EXPECT_FALSE(file.Unsaved());
    PageTexts theirs = texts;
    // Had the wrapped lines been stored, page 2 would count as changed here too, and this change
    // would become a conflict.
    theirs[2][1] = QStringLiteral("changed elsewhere");
    writeBytes(path, encodeTextFile(theirs));
    const TextFileMerge merge = file.Merge(when);
    EXPECT_EQ(merge.taken, std::vector<int>{2});
    EXPECT_TRUE(merge.conflicts.empty());
    EXPECT_EQ(file.Text(2), theirs[2]);

    // Edited: what the box shows is stored.
    const QStringList shown{QStringLiteral("a line the "), QStringLiteral("box wraps!"),
                            QStringLiteral("changed elsewhere")};
    // The third argument now differs from the stored page by the "!", so the page gets the three
    // shown lines, including the break the box made.
    file.StoreBox(2, shown, {QStringLiteral("a line the box wraps!"), theirs[2][1]});
    EXPECT_EQ(file.Text(2), shown);
}

TEST_F(PageTextFileTest, SteadyTypingIsSavedTenSecondsAfterTheFirstChange) {
    // A word every 1.2 s: the pause never comes, the bound does.
    qint64 at = 0;
    // Typing comes at 0, 1200 and so on up to 9600. Each time the save moves to 2000 ms later, but
    // not past 10000, the bound counted from the first change. At 9600 it is not yet due; the next
    // look, at 10800, is the first one past the bound.
    for (; at <= 14000; at += 1200) {
        EXPECT_EQ(file.SaveDue(at), at >= PageTextFile::kSaveBoundMs) << at;
        if (file.SaveDue(at)) break;
        file.Typed(at);
        EXPECT_LE(file.SaveDueAt(), PageTextFile::kSaveBoundMs) << at;
    }
    EXPECT_EQ(at, 10800);
    // Saved: the next change starts a bound of its own.
    openWith({});
    file.Typed(20000);
    file.Save(when);
    file.Typed(21000);
    EXPECT_EQ(file.SaveDueAt(), 23000);
    // The bound now counts from 21000, the first change after the save. Typing on to 31000 would
    // move the save to 33000, but it stays at 31000. A bound still counted from 20000 would give
    // 30000.
    for (qint64 t = 22000; t <= 31000; t += 1000) file.Typed(t);
    EXPECT_EQ(file.SaveDueAt(), 31000);
    // A failed save is tried again kRetryMs later, typing or not.
    file.SaveFailed(31000);
    EXPECT_EQ(file.SaveDueAt(), 31000 + PageTextFile::kRetryMs);
    file.Typed(31500);
    // 31500 + 2000. The failed save ended the old bound, which would have held the time at 31000.
    EXPECT_EQ(file.SaveDueAt(), 33500);
}

TEST_F(PageTextFileTest, SaveTextOntoTheTextFileMergesAndKeepsABackup) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("mine")};
    openWith(texts);
    file.Store(1, {QStringLiteral("typed")});
    PageTexts theirs = texts;
    theirs[5] = QStringList{QStringLiteral("theirs")};
    writeBytes(path, encodeTextFile(theirs));
    // "./text.txt" is another spelling of the open file's path and must be seen as the same file.
    // Simply writing the held texts there would lose page 5, which the other program added.
    file.SaveAs(dir.filePath(QStringLiteral("./text.txt")), when);
    PageTexts expected = theirs;
    expected[1] = QStringList{QStringLiteral("typed")};
    EXPECT_EQ(file.Texts(), expected);
    EXPECT_EQ(readBytes(path), encodeTextFile(expected));
    EXPECT_TRUE(backups().contains(QStringLiteral("text-20261216-131500.txt")))
        << backups().join(u' ').toStdString();
}

TEST_F(PageTextFileTest, ReplaceKeepsTheTypingNotYetSaved) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("saved")};
    openWith(texts);
    // The file holds only the first of these lines. The backup must have both, so it has to hold
    // the texts as held here and not the bytes on disk.
    file.Store(0, {QStringLiteral("saved"), QStringLiteral("typed since")});
    PageTexts loaded;
    loaded[4] = QStringList{QStringLiteral("new")};
    const QString backup = file.Replace(loaded, when);
    PageTexts held = texts;
    held[0] << QStringLiteral("typed since");
    EXPECT_EQ(readBytes(backup), encodeTextFile(held));
}

TEST_F(PageTextFileTest, LoadTextSaysALineIsNotUtf8AsCheckSaysIt) {
    const QString other = dir.filePath(QStringLiteral("latin1.txt"));
    writeBytes(other, "#0\r\nfine\r\n#1\r\ncaf\xE9\r\n");
    try {
        readTextsToLoad(other);
        FAIL() << "not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"%1\", line 4: the line is not UTF-8, so the "
                                              "whole file would be refused")
                                   .arg(other));
    }
}

TEST(TextsLoadedMessageTest, NamesTheFileItsPagesAndTheWayBack) {
    struct Case {
        const char* name;
        QString fileName;
        int pages;
        QString backup;
        QString said;
    };
    // Of the loaded file only the name is told, even when a full path is given. The backup is told
    // with its full path, since the user has to find it, and an empty one leaves out the whole
    // second sentence.
    const Case cases[] = {
        {"no copy kept", QStringLiteral("/home/tl/work/other.txt"), 2, QString(),
         QStringLiteral("Loaded other.txt: 2 of 92 pages hold text now.")},
        {"copy kept", QStringLiteral("texts.txt"), 92,
         QStringLiteral("/home/tl/Glyphane/text.txt.backup/text-20261216-131500.txt"),
         QStringLiteral("Loaded texts.txt: 92 of 92 pages hold text now. The page texts as they "
                        "were before are kept as "
                        "\"/home/tl/Glyphane/text.txt.backup/text-20261216-131500.txt\": to take "
                        "the load back, load that file with Load Text.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textsLoadedMessage(c.fileName, c.pages, c.backup), c.said) << c.name;
}

TEST_F(PageTextFileTest, UnsavedTextsGoBesideTheFileOrToTheUsersDataFolder) {
    const QByteArray bytes = encodeTextFile({});
    const QString beside = keepUnsavedTexts(path, bytes, when);
    EXPECT_EQ(beside, dir.filePath(QStringLiteral("text.unsaved-20261216-131500.txt")));
    EXPECT_EQ(readBytes(beside), bytes);
    // A folder that cannot take it (here: gone) sends it to the data folder.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // QStandardPaths takes the user's data folder from this variable, so the fallback lands in the
    // test's own folder and not in the real one. It belongs to the whole process, so the old value
    // is put back at the end for later tests.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    const QString gone = dir.filePath(QStringLiteral("gone/text.txt"));
    // The folder "gone" was never made. The fallback keeps the same file name and also creates the
    // folder it writes into.
    const QString elsewhere = keepUnsavedTexts(gone, bytes, when);
    EXPECT_EQ(elsewhere,
              dir.filePath(QStringLiteral("data/Gravemoor/text.unsaved-20261216-131500.txt")));
    EXPECT_EQ(readBytes(elsewhere), bytes);
    qputenv("XDG_DATA_HOME", oldData);
}

// When another program's change may be read: stable for a moment, and an
// empty file (the first step of a rewrite in place) longer.
TEST(SettleRuleTest, ChangeIsReadOnceTheFileHasLookedTheSameForAMoment) {
    // Three looks of one file being rewritten in place: emptied, half written and complete.
    const FileStamp empty{true, 0, 1000};
    const FileStamp half{true, 40, 1100};
    const FileStamp full{true, 80, 1200};
    SettleRule rule;
    rule.Touched(empty, 0);
    EXPECT_EQ(rule.Remaining(empty, 300), SettleRule::kEmptySettleMs - 300);
    // Remaining() remembers the look it is given. A new one starts the wait again without a call
    // to Touched(), and as the file is no longer empty, the shorter wait applies.
    EXPECT_EQ(rule.Remaining(half, 400), SettleRule::kSettleMs);
    EXPECT_EQ(rule.Remaining(full, 600), SettleRule::kSettleMs);
    // The complete file was first seen at 600 and has to stay the same for 300 ms, so 100 are left
    // at 800 and none at 900.
    EXPECT_EQ(rule.Remaining(full, 800), 100);
    EXPECT_EQ(rule.Remaining(full, 900), 0);
    // Touched again with the same look: the moment starts again.
    rule.Touched(full, 1000);
    EXPECT_EQ(rule.Remaining(full, 1100), 200);
    // An empty file that stays empty is read in the end.
    rule.Touched(empty, 2000);
    EXPECT_EQ(rule.Remaining(empty, 2000 + SettleRule::kEmptySettleMs), 0);
    const FileStamp gone;
    rule.Touched(gone, 5000);
    // A file that is gone waits the short time, not the longer one of an empty file.
    EXPECT_EQ(rule.Remaining(gone, 5000 + SettleRule::kSettleMs), 0);
}

TEST(TextFileSyncTest, FailedSaveIsToldOnceAndItsEndToo) {
    PageTextFile texts;
    // The sync object reads its time through this variable. It stands still here, so the timer's
    // interval below is exactly the retry delay.
    qint64 now = 1000;
    TextFileSync sync(texts, nullptr, [&] { return now; });
    QStringList statuses;
    QObject::connect(&sync, &TextFileSync::StatusChanged,
                     [&](const QString& text) { statuses << text; });
    EXPECT_FALSE(sync.Failing());
    // The result says whether the failure is news. A failing save is retried on its own, so
    // telling each failure would repeat the same message for as long as the cause lasts.
    EXPECT_TRUE(sync.SaveFailed(QStringLiteral("text.txt is read-only")));
    EXPECT_FALSE(sync.SaveFailed(QStringLiteral("text.txt is read-only")));
    EXPECT_FALSE(sync.SaveFailed(QStringLiteral("text.txt is read-only")));
    EXPECT_TRUE(sync.Failing());
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(
        statuses[0].startsWith(QStringLiteral("The page texts are not saved: text.txt is "
                                              "read-only.")))
        << statuses[0].toStdString();
    // Retried without typing.
    EXPECT_TRUE(sync.SaveTimer()->isActive());
    EXPECT_EQ(sync.SaveTimer()->interval(), int(PageTextFile::kRetryMs));
    // The end of the failures is told once as well: only the first success after one returns true
    // and changes the status.
    EXPECT_TRUE(sync.SaveWorked());
    EXPECT_FALSE(sync.SaveWorked());
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_TRUE(statuses[1].contains(QStringLiteral("saved again")));
    // The next run of failures is told again.
    EXPECT_TRUE(sync.SaveFailed(QStringLiteral("disk full")));
}

TEST(TextFileSyncTest, TypingRunsTheSaveTimerToItsBound) {
    PageTextFile texts;
    qint64 now = 0;
    TextFileSync sync(texts, nullptr, [&] { return now; });
    for (; now <= 9600; now += 1200) sync.Typed();
    // The last typing was at 9600. Waiting 2000 ms more would pass the bound at 10000, so the
    // timer gets only the 400 ms that are left.
    EXPECT_EQ(sync.SaveTimer()->interval(), 400);
    int due = 0;
    QObject::connect(&sync, &TextFileSync::SaveDue, [&] { ++due; });
    // The loop left the clock at 10800; this sets it to the bound itself. The timer runs in real
    // time all the same, so the test has to wait for it.
    now = 10000;
    // Limits the wait, so that a timer that does not fire fails the test instead of hanging it.
    QDeadlineTimer deadline(5000);
    while (due == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(due, 1);
    // A save that cannot run now (a question is open) waits a save delay.
    sync.Postpone();
    EXPECT_EQ(sync.SaveTimer()->interval(), int(PageTextFile::kSaveDelayMs));
}

}  // namespace

#include "page_text_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include "error.h"
#include "file_io.h"
#include "test_support.h"

namespace {

using namespace grave;
using grave::test::readBytes;
using grave::test::writeBytes;

QStringList lines(const char* text) {
    return QString::fromUtf8(text).split(u'|');
}

class PageTextFileTest : public ::testing::Test {
  protected:
    PageTextFileTest() { path = dir.filePath(QStringLiteral("text.txt")); }
    ~PageTextFileTest() override {
        QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Opens `path` for writing, holding `texts`.
    void openWith(const PageTexts& texts) {
        writeBytes(path, encodeTextFile(texts));
        ASSERT_EQ(file.Open(path, true, when).result, TextsOutcome::Result::Loaded);
    }
    QStringList backups() const {
        return QDir(file.BackupFolder()).entryList(QDir::Files, QDir::Name);
    }
    QStringList conflicts() const {
        return QDir(dir.path()).entryList({QStringLiteral("text.conflict-*")}, QDir::Files);
    }

    QTemporaryDir dir;
    QString path;
    PageTextFile file;
    const QDateTime when{QDate(2026, 12, 16), QTime(13, 15, 0)};
};

TEST_F(PageTextFileTest, StoredLinesNeverBeginWithAHeaderMark) {
    file.Store(4, {QStringLiteral("#12"), QStringLiteral("##"), QStringLiteral("a#b"), QString(),
                   QStringLiteral(" #c")});
    EXPECT_EQ(file.Text(4), QStringList({QStringLiteral("12"), QString(), QStringLiteral("a#b"),
                                         QString(), QStringLiteral(" #c")}));
    EXPECT_THROW(file.Text(92), Error);
    EXPECT_THROW(file.Store(-1, {}), Error);
    const QString saved = dir.filePath(QStringLiteral("texts.txt"));
    file.SaveAs(saved);
    PageTextFile reread;
    EXPECT_EQ(reread.Open(saved, false).result, TextsOutcome::Result::Loaded);
    EXPECT_EQ(reread.Texts(), file.Texts());
    EXPECT_EQ(withoutHeaderMarks(QStringLiteral("#a#\n#")), QStringLiteral("a\n"));
}

// A "#" inside a line of the file is kept as read; a store drops the marks
// that begin a line, whatever put them there, and no others.
TEST_F(PageTextFileTest, StoreDropsLeadingHashMarksWhateverTheirSource) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("A#B")};
    openWith(texts);
    EXPECT_EQ(file.Text(0), texts[0]);
    file.Store(0, {QStringLiteral("##A"), QStringLiteral("B#")});
    EXPECT_EQ(file.Text(0), QStringList({QStringLiteral("A"), QStringLiteral("B#")}));
}

TEST_F(PageTextFileTest, UnreadableFileIsCopiedUnderANameNoFileHas) {
    writeBytes(path, "\xFF\xFE broken");
    const QString first = keepUnreadableFile(path, when);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("text.unreadable-20261216-131500.txt")));
    const QString second = keepUnreadableFile(path, when);
    EXPECT_EQ(second, dir.filePath(QStringLiteral("text.unreadable-20261216-131500-2.txt")));
    EXPECT_EQ(readBytes(first), QByteArray("\xFF\xFE broken"));
    EXPECT_EQ(readBytes(second), QByteArray("\xFF\xFE broken"));
    EXPECT_EQ(readBytes(path), QByteArray("\xFF\xFE broken"));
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
    bool taken, conflict;
};

TEST_F(PageTextFileTest, MergeTakesWhatOnlyTheFileChangedAndKeepsWhatChangedHere) {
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
    const TextFileMerge again = file.Save(when);
    EXPECT_TRUE(again.taken.empty() && again.conflicts.empty() && again.backup.isEmpty());
    EXPECT_EQ(conflicts().size(), 1);
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(PageTextFileTest, OneConflictNamesItsPageAsTheWindowCountsIt) {
    PageTexts texts;
    texts[91] = QStringList{QStringLiteral("last")};
    openWith(texts);
    file.Store(91, {QStringLiteral("here")});
    texts[91] = QStringList{QStringLiteral("there")};
    writeBytes(path, encodeTextFile(texts));
    // A second conflict at the same second takes a name of its own.
    writeBytes(dir.filePath(QStringLiteral("text.conflict-20261216-131500.txt")), "earlier");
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
    TextFileMerge merge = file.Merge(when);
    EXPECT_TRUE(merge.taken.empty() && merge.backup.isEmpty() && merge.message.isEmpty());
    EXPECT_EQ(readBytes(path), QByteArray("#0\nA\n#3\nB\n"));

    file.Store(3, {QStringLiteral("C")});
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
    texts[1] = QStringList{QStringLiteral("one")};
    EXPECT_EQ(readBytes(path), encodeTextFile(texts));
}

TEST_F(PageTextFileTest, FileRemovedByAnotherProgramIsWrittenAgain) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("zero")};
    openWith(texts);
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
    writeBytes(path, "#2\r\nbroken \xFF\r\n");
    // A look leaves it to the save.
    EXPECT_TRUE(file.Merge(when).message.isEmpty());
    EXPECT_EQ(readBytes(path), QByteArray("#2\r\nbroken \xFF\r\n"));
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
    f.write(head);
    ASSERT_TRUE(f.resize(kMaxInputFileSize + 1));
}

TEST_F(PageTextFileTest, FileThatCanNeitherBeReadNorCopiedIsKeptAsItIsUntilItReads) {
    makeTooLargeToRead(path, "#0\r\nkeep me\r\n");
    const TextsOutcome outcome = file.Open(path, true, when);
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
    EXPECT_EQ(head.read(13), QByteArray("#0\r\nkeep me\r\n"));
    head.close();
    EXPECT_TRUE(file.Unsaved());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("text.txt")});

    // Once it reads again it is merged like any change, and written.
    PageTexts fixed;
    fixed[0] = QStringList{QStringLiteral("keep me")};
    fixed[1] = QStringList{QStringLiteral("one")};
    writeBytes(path, encodeTextFile(fixed));
    const TextFileMerge merge = file.Save(when);
    EXPECT_TRUE(file.Writes());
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
    const Step steps[] = {
        {"typed", 1000, 1000, false},  {"just_before", -1, 2999, false},
        {"on_time", -1, 3000, true},   {"typed_again", 2500, 3000, false},
        {"moved_on", -1, 4499, false}, {"due_again", -1, 4500, true},
    };
    EXPECT_FALSE(file.SavePending());
    EXPECT_EQ(file.SaveDueAt(), -1);
    for (const Step& s : steps) {
        if (s.typedAt >= 0) file.Typed(s.typedAt);
        EXPECT_TRUE(file.SavePending()) << s.what;
        EXPECT_EQ(file.SaveDue(s.askedAt), s.due) << s.what;
    }
    EXPECT_EQ(file.SaveDueAt(), 2500 + PageTextFile::kSaveDelayMs);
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
    const QString backup = file.Replace(loaded, when);
    EXPECT_EQ(backup, file.BackupFolder() + QStringLiteral("/text-20261216-131500.txt"));
    EXPECT_EQ(readBytes(backup), before);
    EXPECT_EQ(file.Texts(), loaded);
    EXPECT_EQ(readBytes(path), encodeTextFile(loaded));

    // Not written: the texts only.
    PageTextFile readOnly;
    ASSERT_EQ(readOnly.Open(path, false).result, TextsOutcome::Result::Loaded);
    EXPECT_TRUE(readOnly.Replace(texts, when).isEmpty());
    EXPECT_EQ(readOnly.Texts(), texts);
    EXPECT_EQ(readBytes(path), encodeTextFile(loaded));
}

TEST_F(PageTextFileTest, BackupFolderKeepsTheNewestFiftyAndTheFirstOfEachDay) {
    const QString folder = dir.filePath(QStringLiteral("text.txt.backup"));
    // 25 backups on each of two days, then 10 on a third, a minute apart.
    QStringList made;
    for (int day = 0; day < 3; ++day)
        for (int i = 0; i < (day == 2 ? 10 : 25); ++i)
            made << keepTextBackup(folder, QByteArray::number(day * 100 + i),
                                   QDateTime(QDate(2026, 12, 14 + day), QTime(8, i, 0)));
    const QStringList kept = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(kept.size(), PageTextFile::kBackupsKept + 1);
    EXPECT_TRUE(kept.contains(QStringLiteral("text-20261214-080000.txt")));
    EXPECT_FALSE(kept.contains(QStringLiteral("text-20261214-080100.txt")));
    EXPECT_FALSE(kept.contains(QStringLiteral("text-20261214-080900.txt")));
    EXPECT_TRUE(kept.contains(QStringLiteral("text-20261214-081000.txt")));
    EXPECT_TRUE(kept.contains(QStringLiteral("text-20261216-080900.txt")));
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
    const char* said;
};

TEST_F(PageTextFileTest, LoadTextSaysWhatTheFileHoldsOrRefusesIt) {
    PageTexts three, allButOne, all;
    for (int page : {0, 5, 90}) three[std::size_t(page)] = QStringList{QStringLiteral("x")};
    for (int page = 0; page < kPageCount; ++page) {
        all[std::size_t(page)] = QStringList{QStringLiteral("x")};
        if (page != 7) allButOne[std::size_t(page)] = QStringList{QStringLiteral("x")};
    }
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
        held.setStaleLockTime(0);
        ASSERT_TRUE(held.tryLock(0));
        // A lock file of another live process, as another program leaves it.
        try {
            FileWriteLock lock(path);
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
        FileWriteLock lock(path);
        takeTextFileLock(lock, path);
        EXPECT_TRUE(QFileInfo::exists(textFileLockName(path)));
    }
    EXPECT_FALSE(QFileInfo::exists(textFileLockName(path)));
}

}  // namespace

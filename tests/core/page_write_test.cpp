// Page writes of the page document: merged into the archive file as it now
// stands, each one backed up as a TIM first, undoable, and never leaving
// memory and file apart.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "bmp_file.h"
#include "error.h"
#include "page_archive_fixture.h"
#include "page_document.h"
#include "test_support.h"
#include "tim_file.h"

namespace {

using namespace grave;
using grave::test::readBytes;
using grave::test::writeBytes;

class PageWriteTest : public ::testing::Test {
  public:
    PageWriteTest() {
        archivePath = dir.filePath(QStringLiteral("ZERAD.PIX"));
        original = grave::test::makeArchiveBytes(kPageArchiveSize + 77, 5);
        writeBytes(archivePath, original);
        document.OpenArchive(archivePath);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray onDisk() const { return readBytes(archivePath); }
    // Page `from` of `bytes`, decoded: a picture every colour of which is in
    // that page's palette.
    static TBitmap32 pageOf(const QByteArray& bytes, int from) {
        PagePalette palette;
        TBitmap32 image;
        PageArchive::FromBytes(bytes).DecodePage(from, palette, image);
        return image;
    }
    // `bytes` with `page` replaced by `pageBytes`.
    static QByteArray withPage(const QByteArray& bytes, int page, const QByteArray& pageBytes) {
        PageArchive archive = PageArchive::FromBytes(bytes);
        archive.ReplacePageBytes(page, pageBytes);
        return archive.Bytes();
    }
    static QByteArray pageBytes(const QByteArray& bytes, int page) {
        return PageArchive::FromBytes(bytes).PageBytes(page);
    }

    QTemporaryDir dir;
    QString archivePath;
    QByteArray original;
    PageDocument document;
};

TEST_F(PageWriteTest, AnotherWritersPageSurvivesAWriteOfAnotherPage) {
    // A second editor on the same file writes page 9 after this one opened it.
    PageDocument second;
    second.OpenArchive(archivePath);
    ASSERT_TRUE(second.ImportImage(pageOf(original, 40), 9).written());
    const QByteArray afterSecond = onDisk();
    ASSERT_NE(pageBytes(afterSecond, 9), pageBytes(original, 9));

    const PageWriteResult result = document.ImportImage(pageOf(original, 30), 8);
    ASSERT_TRUE(result.written());
    QByteArray mine;
    document.EncodePageImage(pageOf(original, 30), 8, mine);
    EXPECT_TRUE(onDisk() == withPage(afterSecond, 8, mine));
    EXPECT_TRUE(document.PixStream().Bytes() == onDisk());
}

TEST_F(PageWriteTest, APageChangedOnDiskIsAskedAboutAndOnlyOverwrittenWhenAllowed) {
    PageDocument second;
    second.OpenArchive(archivePath);
    ASSERT_TRUE(second.ImportImage(pageOf(original, 40), 8).written());
    const QByteArray afterSecond = onDisk();

    const TBitmap32 picture = pageOf(original, 30);
    PageWriteResult result = document.ImportImage(picture, 8);
    EXPECT_EQ(result.status, PageWriteStatus::ChangedOnDisk);
    EXPECT_EQ(result.page, 8);
    EXPECT_EQ(changedOnDiskQuestion(result.page, archivePath),
              QStringLiteral("Page 9 of ZERAD.PIX was changed by another program. Overwrite it?"));
    EXPECT_TRUE(onDisk() == afterSecond);
    // Only the other editor's own backup.
    EXPECT_EQ(QDir(document.BackupFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(document.UndoStack().count(), 0);
    // Memory now holds the page as the file does, ready to be shown.
    EXPECT_TRUE(document.PixStream().Bytes() == afterSecond);

    PageWriteAnswers yes;
    yes.overwriteChanged = true;
    result = document.ImportImage(picture, 8, yes);
    ASSERT_TRUE(result.written());
    EXPECT_EQ(document.UndoStack().count(), 1);
    // What the other program wrote is the one kept.
    EXPECT_TRUE(readBytes(result.backups.value(0)) ==
                encodeTim(PageArchive::FromBytes(afterSecond), 8));
}

TEST_F(PageWriteTest, APageShownAfterAnotherWritersChangeIsNotAskedAbout) {
    PageDocument second;
    second.OpenArchive(archivePath);
    ASSERT_TRUE(second.ImportImage(pageOf(original, 40), 8).written());
    // A write of another page brings the archive in memory up to date, and
    // page 8 is then decoded for showing.
    ASSERT_TRUE(document.ImportImage(pageOf(original, 41), 20).written());
    document.DecodePage(8);
    EXPECT_TRUE(document.ImportImage(pageOf(original, 42), 8).written());
}

TEST_F(PageWriteTest, AFileOfAnotherLengthIsRefusedAndNothingIsWritten) {
    for (const QByteArray& changed : {original + "x", original.left(original.size() - 1)}) {
        writeBytes(archivePath, changed);
        const PageWriteResult result = document.ImportImage(pageOf(original, 3), 3);
        EXPECT_EQ(result.status, PageWriteStatus::ArchiveRefused);
        EXPECT_TRUE(result.message.contains(QString::number(changed.size())))
            << result.message.toStdString();
        EXPECT_TRUE(onDisk() == changed);
        EXPECT_FALSE(QFileInfo::exists(document.BackupFolder()));
    }
    EXPECT_EQ(document.UndoStack().count(), 0);
}

TEST_F(PageWriteTest, APictureNotOfPageSizeIsRefusedWithItsSize) {
    const PageWriteResult result = document.ImportImage(TBitmap32(256, 191), 3);
    EXPECT_EQ(result.status, PageWriteStatus::WrongImageSize);
    EXPECT_EQ(result.width, 256);
    EXPECT_EQ(result.height, 191);
    EXPECT_TRUE(onDisk() == original);
}

// Every kind of page write keeps, before it writes, exactly what Export TIM
// would have written for the page it replaces.
struct BackupCase {
    const char* name;
    std::function<PageWriteResult(PageWriteTest&, PageDocument&)> write;
};

class PageWriteBackupTest : public PageWriteTest,
                            public ::testing::WithParamInterface<BackupCase> {};

TEST_P(PageWriteBackupTest, KeepsThePageAsExportTimWouldWriteIt) {
    // Undo and redo need a write to step over; it is on page 7 like the rest.
    ASSERT_TRUE(document.ImportImage(pageOf(original, 50), 7).written());
    if (QString::fromLatin1(GetParam().name) == QLatin1String("Redo")) {
        ASSERT_TRUE(document.Undo().written());
    }
    const QByteArray before = onDisk();
    const QStringList earlier = QDir(document.BackupFolder()).entryList(QDir::Files);

    const PageWriteResult result = GetParam().write(*this, document);
    ASSERT_TRUE(result.written());
    ASSERT_EQ(result.backups.size(), 1);
    const QFileInfo backup(result.backups[0]);
    EXPECT_EQ(backup.dir().dirName(), QStringLiteral("ZERAD.PIX.backup"));
    EXPECT_EQ(backup.dir().absolutePath(),
              QFileInfo(dir.path()).absoluteFilePath() + "/ZERAD.PIX.backup");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^page-08-\\d{8}-\\d{6}(-\\d+)?\\.tim$"))
                    .match(backup.fileName())
                    .hasMatch())
        << backup.fileName().toStdString();
    EXPECT_TRUE(readBytes(backup.filePath()) == encodeTim(PageArchive::FromBytes(before), 7));
    // Earlier backups are all still there.
    const QStringList now = QDir(document.BackupFolder()).entryList(QDir::Files);
    for (const QString& name : earlier) EXPECT_TRUE(now.contains(name)) << name.toStdString();
    EXPECT_EQ(now.size(), earlier.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PageWriteBackupTest,
    ::testing::Values(
        BackupCase{"RenderedPage",
                   [](PageWriteTest&, PageDocument& d) { return d.ImportImage(d.PageImage(), 7); }},
        BackupCase{"Bmp",
                   [](PageWriteTest& t, PageDocument& d) {
                       const QString bmp = t.path(QStringLiteral("in.bmp"));
                       writeBytes(bmp, encodeBmp(PageWriteTest::pageOf(t.original, 60)));
                       return d.ImportImage(loadBitmapFile(bmp), 7);
                   }},
        BackupCase{"Tim",
                   [](PageWriteTest& t, PageDocument& d) {
                       const QString tim = t.path(QStringLiteral("in.tim"));
                       writeBytes(tim, encodeTim(PageArchive::FromBytes(t.original), 70));
                       return d.ImportTim(tim, 7);
                   }},
        BackupCase{"Undo", [](PageWriteTest&, PageDocument& d) { return d.Undo(); }},
        BackupCase{"Redo", [](PageWriteTest&, PageDocument& d) { return d.Redo(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageWriteTest, ABackupThatCannotBeWrittenStopsTheWrite) {
    ASSERT_TRUE(QDir().mkpath(document.BackupFolder()));
    grave::test::makeReadOnly(document.BackupFolder());
    try {
        document.ImportImage(pageOf(original, 12), 4);
        FAIL() << "the page was written without its backup";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("could not be kept")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(document.BackupFolder())) << e.message().toStdString();
    }
    EXPECT_TRUE(onDisk() == original);
    EXPECT_TRUE(document.PixStream().Bytes() == original);
    EXPECT_EQ(document.UndoStack().count(), 0);
    QFile::setPermissions(document.BackupFolder(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(PageWriteTest, UndoAndRedoAcrossPagesRestoreTheFileExactly) {
    ASSERT_TRUE(document.ImportImage(pageOf(original, 20), 3).written());
    const QByteArray afterFirst = onDisk();
    const QString tim = path(QStringLiteral("in.tim"));
    writeBytes(tim, encodeTim(PageArchive::FromBytes(original), 70));
    ASSERT_TRUE(document.ImportTim(tim, 10).written());
    const QByteArray afterBoth = onDisk();
    EXPECT_EQ(document.UndoStack().undoText(), QStringLiteral("write to page 11"));

    struct Step {
        std::function<PageWriteResult()> run;
        int page;
        QByteArray file;
    };
    const Step steps[] = {
        {[&] { return document.Undo(); }, 10, afterFirst},
        {[&] { return document.Undo(); }, 3, original},
        {[&] { return document.Redo(); }, 3, afterFirst},
        {[&] { return document.Redo(); }, 10, afterBoth},
        {[&] { return document.Undo(); }, 10, afterFirst},
    };
    for (const Step& step : steps) {
        const PageWriteResult result = step.run();
        EXPECT_TRUE(result.written());
        EXPECT_EQ(result.page, step.page);
        EXPECT_TRUE(onDisk() == step.file);
        EXPECT_TRUE(document.PixStream().Bytes() == step.file);
    }
    EXPECT_EQ(document.UndoStack().count(), 2);
    EXPECT_EQ(document.UndoStack().index(), 1);
}

TEST(PageWriteWithoutArchiveTest, EveryWriteIsRefused) {
    PageDocument empty;
    EXPECT_THROW(empty.ImportImage(empty.PageImage(), 0), Error);
    EXPECT_THROW(empty.ImportTim(QStringLiteral("any.tim"), 0), Error);
    EXPECT_THROW(empty.WritePages({{0, QByteArray(kPageBytes, '\0')}}), Error);
    EXPECT_EQ(empty.Undo().status, PageWriteStatus::NothingToDo);
}

TEST_F(PageWriteTest, NothingToUndoOrRedoWritesNothing) {
    EXPECT_EQ(document.Undo().status, PageWriteStatus::NothingToDo);
    EXPECT_EQ(document.Redo().status, PageWriteStatus::NothingToDo);
    EXPECT_TRUE(onDisk() == original);
    EXPECT_FALSE(QFileInfo::exists(document.BackupFolder()));
}

TEST_F(PageWriteTest, AFailedSaveLeavesMemoryAsTheFileIsAndNothingToUndo) {
    PageDocument second;
    second.OpenArchive(archivePath);
    ASSERT_TRUE(second.ImportImage(pageOf(original, 40), 2).written());
    const QByteArray file = onDisk();
    grave::test::makeReadOnly(archivePath);
    EXPECT_THROW(document.ImportImage(pageOf(original, 12), 4), Error);
    EXPECT_TRUE(onDisk() == file);
    // Export TIM and Export BMP of page 4 now both give the page the file holds.
    EXPECT_TRUE(document.PixStream().Bytes() == file);
    EXPECT_EQ(document.UndoStack().count(), 0);
}

TEST_F(PageWriteTest, AnUndoThatCannotBeWrittenStaysOnTheStack) {
    ASSERT_TRUE(document.ImportImage(pageOf(original, 12), 4).written());
    const QByteArray file = onDisk();
    grave::test::makeReadOnly(archivePath);
    EXPECT_THROW(document.Undo(), Error);
    EXPECT_TRUE(onDisk() == file);
    EXPECT_EQ(document.UndoStack().index(), 1);
    EXPECT_TRUE(document.UndoStack().canUndo());
}

TEST_F(PageWriteTest, ACutShortTimIsAskedAboutAndThenCopiedAsFarAsItGoes) {
    const QByteArray tim = encodeTim(PageArchive::FromBytes(original), 70).left(100);
    const QString timPath = path(QStringLiteral("short.tim"));
    writeBytes(timPath, tim);
    PageWriteResult result = document.ImportTim(timPath, 6);
    EXPECT_EQ(result.status, PageWriteStatus::ForeignTim);
    EXPECT_EQ(result.message,
              QStringLiteral("\"%1\" is not a 4-bit TIM with one 16-colour table and a 256 x 192 "
                             "picture (it holds 100 bytes, not 24640)")
                  .arg(timPath));
    EXPECT_TRUE(onDisk() == original);

    PageWriteAnswers yes;
    yes.importForeignTim = true;
    ASSERT_TRUE(document.ImportTim(timPath, 6, yes).written());
    QByteArray page = pageBytes(original, 6);
    page.replace(0, 32, tim.mid(20, 32));
    page.replace(32, 36, tim.mid(64));
    EXPECT_TRUE(onDisk() == withPage(original, 6, page));
}

}  // namespace

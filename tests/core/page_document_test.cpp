#include "page_document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "error.h"
#include "page_archive_fixture.h"
#include "test_support.h"

namespace {

using namespace grave;
using grave::test::readBytes;
using grave::test::writeBytes;

class PageDocumentTest : public ::testing::Test {
  protected:
    PageDocumentTest() {
        archivePath = dir.filePath(QStringLiteral("ZERAD.PIX"));
        original = grave::test::makeArchiveBytes();
        writeBytes(archivePath, original);
    }
    QTemporaryDir dir;
    QString archivePath;
    QByteArray original;
    PageDocument document;
};

TEST_F(PageDocumentTest, StartsBlackOnPageZeroWithNoArchive) {
    EXPECT_FALSE(document.HasArchive());
    EXPECT_EQ(document.CurrentPage(), 0);
    ASSERT_EQ(document.PageImage().Width(), kPageWidth);
    ASSERT_EQ(document.PageImage().Height(), kPageHeight);
    for (std::size_t i = 0; i < document.PageImage().PixelCount(); ++i)
        ASSERT_EQ(document.PageImage().Bits()[i], clBlack32);
    EXPECT_THROW(document.SetCurrentPage(92), Error);
    EXPECT_THROW(document.WritePages({{0, QByteArray(kPageBytes, 0)}}), Error);
}

TEST_F(PageDocumentTest, FailedOpenKeepsTheArchiveAlreadyOpen) {
    document.OpenArchive(archivePath);
    const QString shortPath = dir.filePath(QStringLiteral("SHORT.PIX"));
    writeBytes(shortPath, original.left(kPageArchiveSize - 1));
    try {
        document.OpenArchive(shortPath);
        FAIL() << "a short archive was opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(shortPath));
    }
    EXPECT_EQ(document.PixFileName(), archivePath);
    EXPECT_EQ(document.PixStream().Bytes(), original);
}

TEST_F(PageDocumentTest, ImportImageWritesThePageWithItsOwnPaletteAndSaves) {
    document.OpenArchive(archivePath);
    document.DecodePage(7);
    TBitmap32 page = document.SourceImage();
    // Three pixels of a colour no palette entry has.
    for (int x = 0; x < 3; ++x) page.SetPixel(x, 0, Color32(1, 2, 3));
    EXPECT_EQ(document.ImportImage(page, 7).misses, 3);
    PageArchive expected = PageArchive::FromBytes(original);
    expected.EncodePage(page, 7, expected.Palette(7));
    EXPECT_EQ(readBytes(archivePath), expected.Bytes());
    EXPECT_NE(expected.Bytes(), original);
}

TEST_F(PageDocumentTest, StoredLinesNeverBeginWithAHeaderMark) {
    document.StoreText(4, {QStringLiteral("#12"), QStringLiteral("##"), QStringLiteral("a#b"),
                           QString(), QStringLiteral(" #c")});
    EXPECT_EQ(document.PageText(4),
              QStringList({QStringLiteral("12"), QString(), QStringLiteral("a#b"), QString(),
                           QStringLiteral(" #c")}));
    const QString file = dir.filePath(QStringLiteral("texts.txt"));
    document.SaveTexts(file);
    PageDocument reread;
    reread.LoadTexts(file);
    EXPECT_EQ(reread.PageTexts(), document.PageTexts());
    EXPECT_EQ(withoutHeaderMarks(QStringLiteral("#a#\n#")), QStringLiteral("a\n"));
}

// A "#" inside a line of the file is kept as read; a store drops the marks
// that begin a line, whatever put them there, and no others.
TEST_F(PageDocumentTest, StoreDropsLeadingHashMarksWhateverTheirSource) {
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("A#B")};
    const QString file = dir.filePath(QStringLiteral("text.txt"));
    writeBytes(file, encodeTextFile(texts));
    document.LoadTexts(file);
    EXPECT_EQ(document.PageText(0), texts[0]);
    document.StoreText(0, {QStringLiteral("##A"), QStringLiteral("B#")});
    EXPECT_EQ(document.PageText(0), QStringList({QStringLiteral("A"), QStringLiteral("B#")}));
}

TEST(PaletteMissMessageTest, CountsThePixelsAndSaysNothingForNone) {
    EXPECT_EQ(paletteMissMessage(25),
              QStringLiteral("25 pixels had a colour that this page's palette lacks and were "
                             "written as colour 0."));
    EXPECT_TRUE(paletteMissMessage(1).startsWith(QStringLiteral("1 pixel had")));
    EXPECT_TRUE(paletteMissMessage(0).isEmpty());
}

TEST_F(PageDocumentTest, UnreadableFileIsCopiedUnderANameNoFileHas) {
    const QString text = dir.filePath(QStringLiteral("text.txt"));
    writeBytes(text, "\xFF\xFE broken");
    const QDateTime when(QDate(2026, 12, 16), QTime(4, 5, 6));
    const QString first = keepUnreadableFile(text, when);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("text.unreadable-20261216-040506.txt")));
    const QString second = keepUnreadableFile(text, when);
    EXPECT_EQ(second, dir.filePath(QStringLiteral("text.unreadable-20261216-040506-2.txt")));
    EXPECT_EQ(readBytes(first), QByteArray("\xFF\xFE broken"));
    EXPECT_EQ(readBytes(second), QByteArray("\xFF\xFE broken"));
    EXPECT_EQ(readBytes(text), QByteArray("\xFF\xFE broken"));
    EXPECT_THROW(keepUnreadableFile(dir.filePath(QStringLiteral("absent.txt")), when), Error);
}

TEST(PageSizeTest, OnlyAPageSizedPictureFits) {
    EXPECT_TRUE(fitsPage(TBitmap32(256, 192)));
    EXPECT_FALSE(fitsPage(TBitmap32(192, 256)));
    EXPECT_FALSE(fitsPage(TBitmap32(256, 193)));
    EXPECT_FALSE(fitsPage(TBitmap32()));
    EXPECT_EQ(wrongPageSizeMessage(), QStringLiteral("Wrong image size! Must be 256x192!"));
}

}  // namespace

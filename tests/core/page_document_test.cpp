/*
 * Checks how a document opens, imports into and exports from a page archive, and the messages and
 * size rule for pictures. The fixture only puts a valid archive on disk; a test that needs one
 * opens it first. Results are compared with bytes read back from disk or with an archive built
 * separately from the same starting bytes, so a change kept in memory alone would not pass.
 */
#include "page_document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "error.h"
#include "page_archive_fixture.h"
#include "test_support.h"

namespace {

using namespace grave;
using grave::test::readBytes;
using grave::test::writeBytes;

class PageDocumentTest : public grave::test::ArchiveFolderTest {
  protected:
    // GoogleTest builds a new fixture for each test, so the archive is written anew and one test's
    // edits cannot reach the next.
    PageDocumentTest() { writeArchive(grave::test::makeArchiveBytes()); }
    PageDocument document;
};

TEST_F(PageDocumentTest, StartsBlackOnPageZeroWithNoArchive) {
    EXPECT_FALSE(document.HasArchive());
    EXPECT_EQ(document.CurrentPage(), 0);
    ASSERT_EQ(document.PageImage().Width(), kPageWidth);
    ASSERT_EQ(document.PageImage().Height(), kPageHeight);
    for (std::size_t i = 0; i < document.PageImage().PixelCount(); ++i)
        ASSERT_EQ(document.PageImage().Bits()[i], clBlack32);
    // Pages count from 0 to 91, so 92 is the first number out of range.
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
    // Path and contents are both checked, since an open that fails halfway could replace one and
    // keep the other.
    EXPECT_EQ(document.PixFileName(), archivePath);
    EXPECT_EQ(document.PixStream().Bytes(), original);
}

TEST_F(PageDocumentTest, ImportImageWritesThePageWithItsOwnPaletteAndSaves) {
    document.OpenArchive(archivePath);
    document.DecodePage(7);
    TBitmap32 page = document.SourceImage();
    // Three pixels of a colour no palette entry has.
    for (int x = 0; x < 3; ++x) page.SetPixel(x, 0, Color32(1, 2, 3));
    // The rest of the picture was decoded from page 7 itself, so the three painted pixels are the
    // whole count.
    EXPECT_EQ(document.ImportImage(page, 7).misses, 3);
    PageArchive expected = PageArchive::FromBytes(original);
    expected.EncodePage(page, 7, expected.Palette(7));
    EXPECT_EQ(readBytes(archivePath), expected.Bytes());
    // Without this, an encode that changed nothing would let the comparison above pass even if no
    // write took place.
    EXPECT_NE(expected.Bytes(), original);
}

// Save BMP, Export BMP and Export TIM never replace the archive or the
// texts' file, by whatever name the dialog gave them.
TEST_F(PageDocumentTest, ExportsRefuseTheFilesOpenHere) {
    document.OpenArchive(archivePath);
    const QString texts = dir.filePath(QStringLiteral("text.txt"));
    writeBytes(texts, "#0\nA\n");
    document.Texts().Open(texts, false);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(archivePath, dir.filePath(QStringLiteral("sub/page.tim"))));
    // The archive goes by its plain path, by a detour through sub and by a link with another
    // extension, so comparing names as text would not catch them all.
    for (const QString& name : {archivePath, dir.filePath(QStringLiteral("sub/../ZERAD.PIX")),
                                dir.filePath(QStringLiteral("sub/page.tim")), texts}) {
        try {
            document.ExportTim(3, name);
            ADD_FAILURE() << name.toStdString() << " was written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("open here; nothing was written")))
                << e.message().toStdString();
        }
        EXPECT_THROW(document.CheckExport(name), Error) << name.toStdString();
    }
    EXPECT_EQ(readBytes(archivePath), original);
    EXPECT_EQ(readBytes(texts), QByteArray("#0\nA\n"));
    const QString tim = dir.filePath(QStringLiteral("page-03.tim"));
    EXPECT_NO_THROW(document.CheckExport(tim));
    document.ExportTim(3, tim);
    EXPECT_TRUE(QFileInfo::exists(tim));
}

TEST(PaletteMissMessageTest, CountsThePixelsAndSaysNothingForNone) {
    EXPECT_EQ(paletteMissMessage(25),
              QStringLiteral("25 pixels had a colour that this page's palette lacks and were "
                             "written as colour 0."));
    EXPECT_TRUE(paletteMissMessage(1).startsWith(QStringLiteral("1 pixel had")));
    EXPECT_TRUE(paletteMissMessage(0).isEmpty());
}

TEST(PageSizeTest, OnlyAPageSizedPictureFits) {
    EXPECT_TRUE(fitsPage(TBitmap32(256, 192)));
    // Swapped sides give the same 49,152 pixels, so a check of the pixel count alone would let
    // this through.
    EXPECT_FALSE(fitsPage(TBitmap32(192, 256)));
    EXPECT_FALSE(fitsPage(TBitmap32(256, 193)));
    EXPECT_FALSE(fitsPage(TBitmap32()));
    EXPECT_EQ(wrongPageSizeMessage(), QStringLiteral("Wrong image size! Must be 256x192!"));
}

}  // namespace

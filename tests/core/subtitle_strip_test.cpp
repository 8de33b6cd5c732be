#include "subtitle_strip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <ostream>
#include <thread>
#include <vector>

#include "bitmap32.h"
#include "error.h"
#include "test_support.h"

namespace {

using grave::test::readBytes;
using grave::test::writeBytes;

using grave::test::stripBytes;

struct SizeCase {
    const char* name;
    qint64 fileSize;
    qint32 height;
    qint32 pixelCount;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SubsSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SubsSizeTest, WholeRowsOnlyAndTheLastPixelIndex) {
    const SizeCase& c = GetParam();
    const QByteArray bytes = stripBytes(c.fileSize);
    TBitmap32 bitmap(5, 5);
    const TSubsSize size = grave::decodeSubs(bytes, bitmap);
    EXPECT_EQ(size.Width, 320);
    EXPECT_EQ(size.Height, c.height);
    EXPECT_EQ(size.PixelCount, c.pixelCount);
    EXPECT_EQ(grave::subsSizeForBytes(c.fileSize), size);
    ASSERT_EQ(bitmap.Height(), c.height);
    if (c.height == 0) return;
    ASSERT_EQ(bitmap.Width(), 320);
    // Pixel k is bytes 3k..3k+2, opaque; strip order is bitmap order.
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    for (qint64 k = 0; k <= size.PixelCount; ++k) {
        const TColor32 expected = Color32(raw[3 * k], raw[3 * k + 1], raw[3 * k + 2], 255);
        ASSERT_EQ(bitmap.Bits()[k], expected) << "pixel " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SubsSizeTest,
    ::testing::Values(SizeCase{"Empty", 0, 0, -1}, SizeCase{"OneByte", 1, 0, -1},
                      SizeCase{"OneShortOfARow", 959, 0, -1}, SizeCase{"OneRow", 960, 1, 319},
                      SizeCase{"FortyEightRows", 960 * 48, 48, 320 * 48 - 1},
                      SizeCase{"PartialRowOfOne", 960 * 48 + 1, 48, 320 * 48 - 1},
                      SizeCase{"PartialRowOf959", 960 * 48 + 959, 48, 320 * 48 - 1},
                      SizeCase{"ThousandRows", 960 * 1000, 1000, 320 * 1000 - 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Both pixel loops for small and odd counts, none included.
TEST(SubsPixelLoopsTest, ConvertEveryPixelAndNoMore) {
    for (const qint64 count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 31, 320, 1001}) {
        const QByteArray bytes = stripBytes(3 * count);
        const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
        std::vector<TColor32> expected(static_cast<std::size_t>(count));
        for (qint64 k = 0; k < count; ++k)
            expected[std::size_t(k)] = Color32(raw[3 * k], raw[3 * k + 1], raw[3 * k + 2], 255);
        std::vector<TColor32> colours(static_cast<std::size_t>(count), 0);
        grave::detail::decodeRgbPixels(raw, colours.data(), count);
        EXPECT_EQ(colours, expected) << count;
        // Alpha must not reach the bytes.
        for (TColor32& c : colours) c &= 0x7FFFFFFF;
        QByteArray back(qsizetype(3 * count), '\x5A');
        grave::detail::encodeRgbPixels(colours.data(), reinterpret_cast<uchar*>(back.data()),
                                       count);
        EXPECT_EQ(back, bytes) << count;
    }
}

TEST(SubsStripTest, FirstBytesGiveRedOrBlue) {
    QByteArray red = stripBytes(960);
    red.replace(0, 3, QByteArray("\xFF\x00\x00", 3));
    QByteArray blue = stripBytes(960);
    blue.replace(0, 3, QByteArray("\x00\x00\xFF", 3));
    TBitmap32 bitmap;
    grave::decodeSubs(red, bitmap);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFF0000u);
    grave::decodeSubs(blue, bitmap);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF0000FFu);
}

TEST(SubsStripTest, EncodeDropsAlphaAndKeepsOrder) {
    const TBitmap32 picture = grave::test::patternBitmap(320, 3);
    TBitmap32 opaque = picture;
    for (std::size_t k = 0; k < opaque.PixelCount(); ++k) opaque.Bits()[k] |= 0xFF000000;
    const QByteArray bytes = grave::encodeSubs(picture);
    ASSERT_EQ(bytes.size(), 960 * 3);
    EXPECT_EQ(bytes, grave::encodeSubs(opaque));
    EXPECT_EQ(quint8(bytes[3 * 321]), RedComponent(picture.Pixel(1, 1)));
    EXPECT_EQ(quint8(bytes[3 * 321 + 1]), GreenComponent(picture.Pixel(1, 1)));
    EXPECT_EQ(quint8(bytes[3 * 321 + 2]), BlueComponent(picture.Pixel(1, 1)));
    TBitmap32 back;
    grave::decodeSubs(bytes, back);
    EXPECT_EQ(back, opaque);
}

TEST(SubsStripTest, EncodeRefusesAnotherWidth) {
    EXPECT_THROW(grave::encodeSubs(TBitmap32(321, 2)), grave::Error);
}

TEST(SubsStripTest, DecodeThenEncodeGivesTheWholeRowsBack) {
    for (const qint64 size : {qint64(960 * 7), qint64(960 * 7 + 500)}) {
        const QByteArray bytes = stripBytes(size);
        TBitmap32 bitmap;
        grave::decodeSubs(bytes, bitmap);
        EXPECT_EQ(grave::encodeSubs(bitmap), bytes.left(960 * 7)) << size;
    }
}

TEST(SubsStripTest, ExportedBmpImportsToTheSameBytes) {
    QTemporaryDir dir;
    const QString strip = dir.filePath(QStringLiteral("SUB01.RGB"));
    const QString bmp = dir.filePath(QStringLiteral("SUB01.bmp"));
    const QByteArray bytes = stripBytes(960 * 48);
    writeBytes(strip, bytes);
    TBitmap32 shown;
    grave::loadSubsFile(strip, shown);
    shown.SaveToFile(bmp);
    TBitmap32 picture;
    picture.LoadFromFile(bmp);
    grave::saveSubsFile(picture, strip);
    EXPECT_EQ(readBytes(strip), bytes);
}

struct ReplaceCase {
    const char* name;
    qint64 stripSize;
    int width, height;  // of the picture
    bool fits;
};
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class SubsReplaceRowsTest : public ::testing::TestWithParam<ReplaceCase> {};

// Only the pixel bytes of whole rows change; the rest of the strip, and so
// its size, stay.
TEST_P(SubsReplaceRowsTest, ReplacesTheWholeRowsAndKeepsTheTail) {
    const ReplaceCase& c = GetParam();
    const QByteArray strip = stripBytes(c.stripSize);
    const TBitmap32 picture = grave::test::patternBitmap(c.width, c.height);
    if (!c.fits) {
        try {
            grave::replaceSubsRows(strip, picture);
            FAIL() << "no error";
        } catch (const grave::Error& e) {
            EXPECT_EQ(e.message(),
                      grave::wrongSubsSizeMessage(grave::subsSizeForBytes(c.stripSize)));
        }
        return;
    }
    const QByteArray replaced = grave::replaceSubsRows(strip, picture);
    const qsizetype rows = qsizetype(960) * c.height;
    ASSERT_EQ(replaced.size(), strip.size());
    EXPECT_EQ(replaced.left(rows), grave::encodeSubs(picture));
    EXPECT_EQ(replaced.mid(rows), strip.mid(rows));
    EXPECT_EQ(strip, stripBytes(c.stripSize));  // the input is left alone
}

INSTANTIATE_TEST_SUITE_P(
    Strips, SubsReplaceRowsTest,
    ::testing::Values(ReplaceCase{"WholeRows", 960 * 7, 320, 7, true},
                      ReplaceCase{"OneByteOver", 960 * 7 + 1, 320, 7, true},
                      ReplaceCase{"PartialLastRow", 960 * 72 + 480, 320, 72, true},
                      ReplaceCase{"AlmostAnotherRow", 960 * 7 + 959, 320, 7, true},
                      ReplaceCase{"ShortOfARow", 959, 320, 0, true},
                      ReplaceCase{"Empty", 0, 320, 0, true},
                      ReplaceCase{"OneRowTooMany", 960 * 7 + 959, 320, 8, false},
                      ReplaceCase{"OneRowTooFew", 960 * 7, 320, 6, false},
                      ReplaceCase{"OtherWidth", 960 * 7, 321, 7, false},
                      ReplaceCase{"NoPicture", 960 * 7, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubsStripTest, RewriteKeepsTheFileSizeAndAFailureKeepsTheFile) {
    QTemporaryDir dir;
    const QString strip = dir.filePath(QStringLiteral("SUB01.RGB"));
    const QByteArray bytes = stripBytes(960 * 72 + 480);
    writeBytes(strip, bytes);
    const TBitmap32 picture = grave::test::patternBitmap(320, 72);
    grave::rewriteSubsFile(picture, strip);
    EXPECT_EQ(readBytes(strip), grave::encodeSubs(picture) + bytes.right(480));

    EXPECT_THROW(grave::rewriteSubsFile(grave::test::patternBitmap(320, 73), strip), grave::Error);
    EXPECT_EQ(readBytes(strip), grave::encodeSubs(picture) + bytes.right(480));
    EXPECT_THROW(grave::rewriteSubsFile(picture, dir.filePath(QStringLiteral("missing.RGB"))),
                 grave::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.RGB"))));
}

TEST(SubsStripTest, RewriteKeepsWhatTheStripHeldOncePerState) {
    QTemporaryDir dir;
    const QString strip = dir.filePath(QStringLiteral("SUB01.RGB"));
    const QByteArray bytes = stripBytes(960 * 72 + 480);
    writeBytes(strip, bytes);
    const TBitmap32 first = grave::test::patternBitmap(320, 72);
    TBitmap32 second = first;
    second.SetPixel(0, 0, Color32(1, 2, 3));

    const QString kept = grave::rewriteSubsFile(first, strip);
    EXPECT_EQ(QFileInfo(kept).dir().dirName(), QStringLiteral("SUB01.RGB.backup"));
    EXPECT_EQ(readBytes(kept), bytes);
    const QByteArray afterFirst = readBytes(strip);
    // Nothing changed: nothing kept.
    EXPECT_EQ(grave::rewriteSubsFile(first, strip), QString());
    // Back and forth: each state once.
    grave::rewriteSubsFile(second, strip);
    grave::rewriteSubsFile(first, strip);
    EXPECT_EQ(readBytes(grave::rewriteSubsFile(second, strip)), afterFirst);
    EXPECT_EQ(QDir(strip + QStringLiteral(".backup")).entryList(QDir::Files).size(), 3);
}

// Framewick's import holds the strip's lock, the one lock of the file
// whatever its name: a write through a link waits for a writer of the real
// name, and its backup goes beside the real file, named after it.
TEST(SubsStripTest, RewriteThroughALinkWaitsForTheFilesLockAndKeepsOneBackupFolder) {
    QTemporaryDir dir;
    const QString strip = dir.filePath(QStringLiteral("SUB01.RGB"));
    const QString link = dir.filePath(QStringLiteral("current.rgb"));
    writeBytes(strip, stripBytes(960 * 72));
    ASSERT_TRUE(QFile::link(strip, link));
    // Held as another writer of the real name holds it.
    QLockFile held(strip + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    const auto start = std::chrono::steady_clock::now();
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        held.unlock();
    });
    const QString kept = grave::rewriteSubsFile(grave::test::patternBitmap(320, 72), link);
    const auto waited = std::chrono::steady_clock::now() - start;
    release.join();
    EXPECT_GE(waited, std::chrono::milliseconds(350));
    EXPECT_EQ(QFileInfo(kept).dir().dirName(), QStringLiteral("SUB01.RGB.backup"));
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("SUB01-")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".backup")));
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".lock")));
}

TEST(SubsStripTest, WrongSizeMessageNamesTheStripSize) {
    TSubsSize size;
    size.Height = 48;
    size.PixelCount = 320 * 48 - 1;
    EXPECT_EQ(grave::wrongSubsSizeMessage(size),
              QStringLiteral("Wrong image size! Must be 320x48!"));
    EXPECT_TRUE(grave::fitsSubs(TBitmap32(320, 48), size));
    EXPECT_FALSE(grave::fitsSubs(TBitmap32(321, 48), size));
    EXPECT_FALSE(grave::fitsSubs(TBitmap32(320, 49), size));
}

TEST(SubsStripTest, RowCountBeyondA32BitIndexIsRefused) {
    const qint64 rows = (qint64(INT_MAX) + 1) / 320;
    EXPECT_EQ(grave::subsSizeForBytes(rows * 960).PixelCount, qint32(320 * rows - 1));
    EXPECT_THROW(grave::subsSizeForBytes((rows + 1) * 960), grave::Error);
}

}  // namespace

#include "bmp_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <climits>

#include "bitmap32.h"
#include "error.h"
#include "test_support.h"

namespace {

using grave::test::dataPath;
using grave::test::patternBitmap;
using grave::test::readBytes;
using grave::test::writeBytes;

quint32 u32At(const QByteArray& d, int offset) {
    return qFromLittleEndian<quint32>(d.constData() + offset);
}

void putU32(QByteArray& d, int offset, quint32 v) {
    qToLittleEndian(v, d.data() + offset);
}

// A hand-made BMP: 14-byte file header, an info header of `infoSize` bytes,
// then `afterHeader` (masks, colour table) and `rows`.
struct BmpSpec {
    quint32 infoSize = 40;
    qint32 width = 2;
    qint32 height = 2;
    quint16 bits = 24;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    quint32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha in the header
    QByteArray afterHeader;
    QByteArray rows;
    qint64 rowOffset = -1;  // -1: right behind afterHeader
};

QByteArray makeBmp(const BmpSpec& s) {
    QByteArray info(int(s.infoSize), '\0');
    putU32(info, 0, s.infoSize);
    putU32(info, 4, quint32(s.width));
    putU32(info, 8, quint32(s.height));
    info[12] = 1;
    info[14] = char(s.bits);
    putU32(info, 16, s.compression);
    putU32(info, 32, s.coloursUsed);
    for (int i = 0; i < 4; ++i)
        if (40 + 4 * i + 4 <= int(s.infoSize)) putU32(info, 40 + 4 * i, s.masks[i]);
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const qint64 offset = s.rowOffset >= 0 ? s.rowOffset : 14 + info.size() + s.afterHeader.size();
    putU32(file, 10, quint32(offset));
    file += info + s.afterHeader + s.rows;
    putU32(file, 2, quint32(file.size()));
    return file;
}

QByteArray le32(std::initializer_list<quint32> values) {
    QByteArray out;
    for (quint32 v : values) {
        QByteArray b(4, '\0');
        putU32(b, 0, v);
        out += b;
    }
    return out;
}

TBitmap32 decode(const QByteArray& data) {
    return grave::decodeBitmap(data);
}

// --- writing ---

TEST(BmpWriteTest, PageSizedBitmapHasTheFixedLayout) {
    const TBitmap32 bitmap = patternBitmap(256, 192);
    const QByteArray file = grave::encodeBmp(bitmap);
    ASSERT_EQ(file.size(), 196742);

    QByteArray header(134, '\0');
    header[0] = 'B';
    header[1] = 'M';
    putU32(header, 2, 196742);
    putU32(header, 10, 134);
    putU32(header, 14, 108);
    putU32(header, 18, 256);
    putU32(header, 22, 192);
    header[26] = 1;
    header[28] = 32;
    header[30] = 3;
    putU32(header, 34, 4 * 256 * 192);
    putU32(header, 54, 0x00FF0000);
    putU32(header, 58, 0x0000FF00);
    putU32(header, 62, 0x000000FF);
    putU32(header, 66, 0xFF000000);
    header[70] = 0x42;
    header[71] = 0x47;
    header[72] = 0x52;
    header[73] = 0x73;
    putU32(header, 122, 0x00FF0000);
    putU32(header, 126, 0x0000FF00);
    putU32(header, 130, 0x000000FF);
    EXPECT_EQ(file.left(134), header);

    // First row in the file is the bitmap's bottom row, pixels as held.
    EXPECT_EQ(u32At(file, 134), bitmap.Pixel(0, 191));
    EXPECT_EQ(u32At(file, 134 + 4 * 255), bitmap.Pixel(255, 191));
    EXPECT_EQ(u32At(file, file.size() - 4), bitmap.Pixel(255, 0));
}

TEST(BmpWriteTest, StripSizedFileLength) {
    EXPECT_EQ(grave::encodeBmp(TBitmap32(320, 48)).size(), 134 + 1280 * 48);
    EXPECT_EQ(grave::encodeBmp(TBitmap32()).size(), 134);
}

class BmpRoundTripTest : public ::testing::TestWithParam<QSize> {};

TEST_P(BmpRoundTripTest, WriteThenReadGivesTheSamePixelsAlphaIncluded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.bmp"));
    const TBitmap32 bitmap = patternBitmap(GetParam().width(), GetParam().height());
    bitmap.SaveToFile(path);
    TBitmap32 back;
    back.LoadFromFile(path);
    EXPECT_EQ(back, bitmap);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpRoundTripTest,
                         ::testing::Values(QSize(1, 1), QSize(13, 7), QSize(256, 192),
                                           QSize(320, 5)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

TEST(BmpRoundTripTest, FullyTransparentPixelsStayTransparent) {
    TBitmap32 bitmap(3, 2);
    bitmap.Clear(0x00102030);
    EXPECT_EQ(decode(grave::encodeBmp(bitmap)), bitmap);
}

// --- reading files of independent writers ---

struct FixtureCase {
    const char* file;
    bool alphaFromFile;  // otherwise every pixel reads opaque
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

class BmpFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(BmpFixtureTest, ReadsThePixelsTheIndependentDecoderReports) {
    const QString name = QString::fromLatin1(GetParam().file);
    TBitmap32 bitmap;
    bitmap.LoadFromFile(dataPath(QStringLiteral("bmp/") + name + QStringLiteral(".bmp")));
    const QByteArray rgba =
        readBytes(dataPath(QStringLiteral("bmp/") + name + QStringLiteral(".rgba")));
    ASSERT_EQ(bitmap.Width(), 13);
    ASSERT_EQ(bitmap.Height(), 7);
    ASSERT_EQ(rgba.size(), 13 * 7 * 4);
    for (int i = 0; i < 13 * 7; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(rgba.constData()) + 4 * i;
        const TColor32 expected = Color32(p[0], p[1], p[2], GetParam().alphaFromFile ? p[3] : 255);
        ASSERT_EQ(bitmap.Bits()[i], expected) << name.toStdString() << " pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(IndependentWriters, BmpFixtureTest,
                         ::testing::Values(FixtureCase{"rgb24", false},
                                           FixtureCase{"rgb24_topdown", false},
                                           FixtureCase{"pal4", false}, FixtureCase{"pal8", false},
                                           FixtureCase{"rle8", false}, FixtureCase{"rgb565", false},
                                           FixtureCase{"argb32_zero_alpha", false},
                                           FixtureCase{"argb32_v5_bitfields", true}),
                         [](const auto& info) { return std::string(info.param.file); });

TEST(BmpReadTest, PaletteFormReadsLikeTheTrueColourForm) {
    TBitmap32 rgb, pal;
    rgb.LoadFromFile(dataPath(QStringLiteral("bmp/rgb24.bmp")));
    pal.LoadFromFile(dataPath(QStringLiteral("bmp/pal4.bmp")));
    EXPECT_EQ(rgb, pal);
}

// --- reading hand-made files through the rules ---

TEST(BmpReadTest, TwentyFourBitRowsArePaddedToFourBytes) {
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    // Bottom row first: (1,2,3) (4,5,6) (7,8,9) + 3 padding bytes, then the top row.
    s.rows = QByteArray::fromHex("030201 060504 090807 EEEEEE 0C0B0A 0F0E0D 121110 EEEEEE");
    const TBitmap32 b = decode(makeBmp(s));
    ASSERT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(0, 1), Color32(1, 2, 3));
    EXPECT_EQ(b.Pixel(2, 1), Color32(7, 8, 9));
    EXPECT_EQ(b.Pixel(0, 0), Color32(10, 11, 12));
    EXPECT_EQ(b.Pixel(2, 0), Color32(16, 17, 18));
}

TEST(BmpReadTest, NegativeWidthIsTakenAsItsAbsoluteValue) {
    BmpSpec s;
    s.width = -1;
    s.height = -2;  // top-down
    s.rows = QByteArray::fromHex("030201 00 060504 00");
    const TBitmap32 b = decode(makeBmp(s));
    ASSERT_EQ(b.Width(), 1);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(0, 0), Color32(1, 2, 3));
    EXPECT_EQ(b.Pixel(0, 1), Color32(4, 5, 6));
}

struct AlphaCase {
    const char* name;
    quint32 infoSize;
    quint32 compression;
    QByteArray afterHeader;
    quint32 alphaMask;
    QByteArray rows;  // one 2 x 1 row
    TColor32 expected[2];
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpThirtyTwoBitTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(BmpThirtyTwoBitTest, ReadsChannelsAndAlpha) {
    const AlphaCase& c = GetParam();
    BmpSpec s;
    s.infoSize = c.infoSize;
    s.bits = 32;
    s.height = 1;
    s.compression = c.compression;
    s.masks[3] = c.alphaMask;
    s.afterHeader = c.afterHeader;
    s.rows = c.rows;
    const TBitmap32 b = decode(makeBmp(s));
    ASSERT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(0, 0), c.expected[0]);
    EXPECT_EQ(b.Pixel(1, 0), c.expected[1]);
}

INSTANTIATE_TEST_SUITE_P(Forms, BmpThirtyTwoBitTest,
                         ::testing::Values(AlphaCase{"Plain40AllAlphaZero",
                                                     40,
                                                     0,
                                                     {},
                                                     0,
                                                     QByteArray::fromHex("03020100 06050400"),
                                                     {0xFF010203, 0xFF040506}},
                                           AlphaCase{"Plain40SomeAlpha",
                                                     40,
                                                     0,
                                                     {},
                                                     0,
                                                     QByteArray::fromHex("03020180 06050400"),
                                                     {0x80010203, 0x00040506}},
                                           AlphaCase{"Plain108KeepsZeroAlpha",
                                                     108,
                                                     0,
                                                     {},
                                                     0,
                                                     QByteArray::fromHex("03020100 06050400"),
                                                     {0x00010203, 0x00040506}},
                                           AlphaCase{"Bitfields40StandardMasksAfterHeader",
                                                     40,
                                                     3,
                                                     le32({0x00FF0000, 0x0000FF00, 0x000000FF}),
                                                     0,
                                                     QByteArray::fromHex("03020100 06050400"),
                                                     {0xFF010203, 0xFF040506}},
                                           AlphaCase{"Bitfields40SwappedMasksMoveChannels",
                                                     40,
                                                     3,
                                                     le32({0x000000FF, 0x0000FF00, 0x00FF0000}),
                                                     0,
                                                     QByteArray::fromHex("03020177 06050477"),
                                                     {0xFF030201, 0xFF060504}},
                                           AlphaCase{"Bitfields40ZeroMasksBecomeStandard",
                                                     40,
                                                     3,
                                                     le32({0, 0, 0}),
                                                     0,
                                                     QByteArray::fromHex("03020177 06050400"),
                                                     {0x77010203, 0x00040506}},
                                           AlphaCase{"Bitfields40OverlappingMasksBecomeStandard",
                                                     40,
                                                     3,
                                                     le32({0x00FFFF00, 0x0000FF00, 0x000000FF}),
                                                     0,
                                                     QByteArray::fromHex("03020100 06050400"),
                                                     {0xFF010203, 0xFF040506}},
                                           AlphaCase{"Bitfields56OverlappingAlphaIsComplement",
                                                     56,
                                                     3,
                                                     le32({0x00FF0000, 0x0000FF00, 0x000000FF}),
                                                     0x00FF00FF,
                                                     QByteArray::fromHex("03020140 06050480"),
                                                     {0x40010203, 0x80040506}},
                                           AlphaCase{"Bitfields56ZeroAlphaMaskIsOpaque",
                                                     56,
                                                     3,
                                                     le32({0x000000FF, 0x0000FF00, 0x00FF0000}),
                                                     0,
                                                     QByteArray::fromHex("03020140 06050480"),
                                                     {0xFF030201, 0xFF060504}},
                                           AlphaCase{"FiveBitMasksKeepTheirTopBits",
                                                     40,
                                                     3,
                                                     le32({0x7C00, 0x03E0, 0x001F}),
                                                     0,
                                                     QByteArray::fromHex("FF7F0000 1F000000"),
                                                     {0xFFF8F8F8, 0xFF0000F8}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpReadTest, VersionFiveWithMasksInTheHeaderReadsFromTheRowOffset) {
    // As GIMP and ImageMagick write it: no repeated masks, rows right behind.
    BmpSpec s;
    s.infoSize = 124;
    s.bits = 32;
    s.height = 1;
    s.compression = 3;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    s.rows = QByteArray::fromHex("03020180 060504FF");
    const TBitmap32 b = decode(makeBmp(s));
    EXPECT_EQ(b.Pixel(0, 0), 0x80010203u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF040506u);
}

TEST(BmpReadTest, VersionFourWithRepeatedMasksSkipsThem) {
    BmpSpec s;
    s.infoSize = 108;
    s.bits = 32;
    s.height = 1;
    s.compression = 3;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    s.afterHeader = le32({0x00FF0000, 0x0000FF00, 0x000000FF});
    s.rows = QByteArray::fromHex("03020180 060504FF");
    const TBitmap32 b = decode(makeBmp(s));
    EXPECT_EQ(b.Pixel(0, 0), 0x80010203u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF040506u);
}

TEST(BmpReadTest, ColourTableEntriesAreSkipped) {
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.coloursUsed = 2;
    s.afterHeader = QByteArray(8, '\x55');
    s.rows = QByteArray::fromHex("030201 00");
    EXPECT_EQ(decode(makeBmp(s)).Pixel(0, 0), Color32(1, 2, 3));
}

TEST(BmpReadTest, SixteenBitChannelsScaleToFullRange) {
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bits = 16;
    s.compression = 3;
    s.afterHeader = le32({0xF800, 0x07E0, 0x001F});
    s.rows = QByteArray::fromHex("E007 1F00 0080 0000");  // green, blue, red 16 of 31
    const TBitmap32 b = decode(makeBmp(s));
    EXPECT_EQ(b.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(2, 0), Color32(132, 0, 0));
}

TEST(BmpReadTest, ZeroSizedImagesReadAsEmpty) {
    for (const quint16 bits : {16, 24, 32}) {
        BmpSpec s;
        s.bits = bits;
        s.width = 0;
        s.height = -0x40000000;  // rows of nothing, so many that walking them would hang
        const TBitmap32 b = decode(makeBmp(s));
        EXPECT_TRUE(b.Empty()) << bits;
        EXPECT_EQ(b.Height(), 0x40000000) << bits;
        EXPECT_EQ(grave::encodeBmp(b).size(), 134) << bits;
    }
}

// Bad input: every case ends in the one error or a picture, never a crash,
// a read past the data or a huge allocation.
struct BadCase {
    const char* name;
    QByteArray data;
    // Files our rules cannot read go to Qt's readers, which fill a truncated
    // file's missing rows instead of refusing it.
    bool qtMayRead = false;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BmpBadInputTest, FailsWithUnsupportedStreamFormatOrReadsWithinTheFile) {
    try {
        const TBitmap32 b = decode(GetParam().data);
        EXPECT_TRUE(GetParam().qtMayRead) << "read a " << b.Width() << " x " << b.Height();
        EXPECT_LE(qint64(b.PixelCount()), GetParam().data.size());
    } catch (const grave::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported stream format"));
    }
}

BmpSpec withRows(BmpSpec s, int bytes) {
    s.rows = QByteArray(bytes, '\x11');
    return s;
}

BmpSpec sized(qint32 w, qint32 h, int rowBytes, quint16 bits = 24, quint32 compression = 0,
              quint32 coloursUsed = 0) {
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.compression = compression;
    s.coloursUsed = coloursUsed;
    return withRows(s, rowBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpBadInputTest,
    ::testing::Values(BadCase{"Empty", QByteArray()}, BadCase{"OnlyB", QByteArray("B")},
                      BadCase{"Text", QByteArray("This is a text file, not a picture.\r\n")},
                      BadCase{"HeaderOnly", makeBmp(BmpSpec()).left(14)},
                      BadCase{"InfoHeaderCut", makeBmp(BmpSpec()).left(30)},
                      BadCase{"RowsShort", makeBmp(withRows(BmpSpec(), 15)), true},
                      BadCase{"HugeWidth", makeBmp(sized(0x7FFFFFFF, 1, 16))},
                      BadCase{"HugeHeight", makeBmp(sized(1, 0x7FFFFFFF, 16))},
                      BadCase{"MinIntWidth", makeBmp(sized(INT_MIN, 1, 16))},
                      BadCase{"MinIntHeight", makeBmp(sized(1, INT_MIN, 16))},
                      BadCase{"HugeBoth", makeBmp(sized(-65536, -65536, 64, 32))},
                      BadCase{"HugeColourTable", makeBmp(sized(1, 1, 4, 24, 0, 0xFFFFFFFF)), true},
                      BadCase{"BitfieldsMasksCut", makeBmp(sized(1, 1, 0, 32, 3))},
                      BadCase{"UnknownCompression", makeBmp(sized(2, 2, 16, 24, 7))},
                      BadCase{"ZeroBits", makeBmp(sized(2, 2, 16, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpReadTest, ATextFileNamedBmpIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.bmp"));
    writeBytes(path, "just some text\n");
    TBitmap32 b;
    try {
        b.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported stream format"));
    }
}

TEST(BmpReadTest, OtherPictureFormatsAreReadByContentOverWhite) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0xFF102030);
    image.setPixel(1, 0, 0x00000000);  // fully transparent: white
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.bmp"));  // PNG inside
    ASSERT_TRUE(image.save(path, "PNG"));
    TBitmap32 b;
    b.LoadFromFile(path);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFFFFFFFFu);
}

TEST(BmpReadTest, AMissingFileNamesThePath) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.bmp"));
    TBitmap32 b;
    try {
        b.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
}

// --- writing failures ---

TEST(BmpWriteTest, AFileThatCannotBeCreatedNamesThePathAndReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/out.bmp"));
    try {
        patternBitmap(2, 2).SaveToFile(path);
        FAIL() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"") + path + "\". "))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(BmpWriteTest, AReadOnlyFileIsRefusedAndKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.bmp"));
    writeBytes(path, "old bytes");
    grave::test::makeReadOnly(path);
    EXPECT_THROW(patternBitmap(2, 2).SaveToFile(path), grave::Error);
    EXPECT_EQ(readBytes(path), QByteArray("old bytes"));
}

TEST(BmpWriteTest, AnExistingFileIsReplacedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.bmp"));
    writeBytes(path, QByteArray(100000, 'x'));
    const TBitmap32 b = patternBitmap(3, 3);
    b.SaveToFile(path);
    EXPECT_EQ(readBytes(path), grave::encodeBmp(b));
}

}  // namespace

/*
 * Exercises the BMP reader and writer from both ends. The write tests pin the exact bytes that
 * encodeBmp produces and read them back. The read tests feed decodeBitmap or LoadFromFile with
 * fixture files, or with files put together field by field by the makeBmp and paletteBmp builders,
 * and compare pixels or error messages. The expected results rest on shared rules: where the rows
 * start, how masks and alpha are chosen, and how much data the header promises. Groups of similar
 * inputs are tables of cases run through one parameterised body.
 */
#include "bmp_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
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

// Reads four bytes with the lowest first, whatever the byte order of the host. There is no bounds
// check, so offset + 4 must not exceed the size.
quint32 u32At(const QByteArray& d, int offset) {
    return qFromLittleEndian<quint32>(d.constData() + offset);
}

// Overwrites four bytes in place and does not grow the array, so the caller sizes it first. Signed
// values are passed as quint32 and keep their bit pattern: -1 is stored as FF FF FF FF.
void putU32(QByteArray& d, int offset, quint32 v) {
    qToLittleEndian(v, d.data() + offset);
}

// A hand-made BMP: 14-byte file header, an info header of `infoSize` bytes,
// then `afterHeader` (masks, colour table) and `rows`.
struct BmpLayout {
    // Must be at least 36, because makeBmp writes coloursUsed at bytes 32 to 35 of the info
    // header. The 12-byte form is built by coreHeader instead.
    quint32 infoSize = 40;
    qint32 width = 2;
    qint32 height = 2;
    // makeBmp stores the low byte alone, which is enough for the depths used here, up to 32.
    quint16 bits = 24;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    // Written as far as infoSize has room for them: a 40-byte header takes none, 52 bytes take the
    // three colour masks, 56 or more take alpha too. For a 40-byte header the masks go into
    // afterHeader.
    quint32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha in the header
    QByteArray afterHeader;
    QByteArray rows;
    qint64 rowOffset = -1;  // -1: right behind afterHeader
};

// Puts the file together without checking that the fields agree, so that a test can describe a
// picture that its rows do not fill. The defaults give a 2 x 2 picture of 24 bits whose rows start
// at 14 + 40 = 54; with three masks in afterHeader they start at 66.
QByteArray makeBmp(const BmpLayout& s) {
    QByteArray info(int(s.infoSize), '\0');
    putU32(info, 0, s.infoSize);
    putU32(info, 4, quint32(s.width));
    putU32(info, 8, quint32(s.height));
    // The plane count, which is 1 in a BMP. The bit depth follows two bytes later.
    info[12] = 1;
    info[14] = char(s.bits);
    putU32(info, 16, s.compression);
    putU32(info, 32, s.coloursUsed);
    for (int i = 0; i < 4; ++i)
        if (40 + 4 * i + 4 <= int(s.infoSize)) putU32(info, 40 + 4 * i, s.masks[i]);
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // An explicit rowOffset is written as given, even when it points into the header or past the
    // end. The row offset tests depend on that.
    const qint64 offset = s.rowOffset >= 0 ? s.rowOffset : 14 + info.size() + s.afterHeader.size();
    putU32(file, 10, quint32(offset));
    file += info + s.afterHeader + s.rows;
    // Comes last because the length is known once the rows have been appended.
    putU32(file, 2, quint32(file.size()));
    return file;
}

// Packs values as they stand in a file: le32({0x00FF0000}) gives the bytes 00 00 FF 00. Used for
// masks placed behind the info header.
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
    // 134 bytes in front of the rows plus 4 * 256 * 192 = 196608 bytes of pixels.
    ASSERT_EQ(file.size(), 196742);

    // Starts as zeros and is compared as a whole at the end, so a stray value in a field that is
    // not set below fails the test too.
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
    // Compression 3 says that masks describe the channels. They stand at 14 + 40 = 54 inside the
    // header, in the order red, green, blue, alpha.
    header[30] = 3;
    putU32(header, 34, 4 * 256 * 192);
    putU32(header, 54, 0x00FF0000);
    putU32(header, 58, 0x0000FF00);
    putU32(header, 62, 0x000000FF);
    putU32(header, 66, 0xFF000000);
    // The colour space field of the 108-byte header, at 14 + 56 = 70.
    header[70] = 0x42;
    header[71] = 0x47;
    header[72] = 0x52;
    header[73] = 0x73;
    // The three colour masks once more, behind the header at 14 + 108 = 122. These 12 bytes are
    // why the rows start at 134 and not at 122.
    putU32(header, 122, 0x00FF0000);
    putU32(header, 126, 0x0000FF00);
    putU32(header, 130, 0x000000FF);
    EXPECT_EQ(file.left(134), header);

    // First row in the file is the bitmap's bottom row, pixels as held.
    EXPECT_EQ(u32At(file, 134), bitmap.Pixel(0, 191));
    EXPECT_EQ(u32At(file, 134 + 4 * 255), bitmap.Pixel(255, 191));
    // The last four bytes are the right end of the top row, since rows run from bottom to top.
    // Together with the first row this pins both directions.
    EXPECT_EQ(u32At(file, file.size() - 4), bitmap.Pixel(255, 0));
}

TEST(BmpWriteTest, StripSizedFileLength) {
    // A row of 320 pixels takes 1280 bytes and needs no padding, since 32-bit rows are always a
    // multiple of four bytes. An empty bitmap still gives the complete 134 bytes of headers.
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
                             // GoogleTest allows letters, digits and underscores in a case name,
                             // so the sizes are joined with an x, as in 13x7.
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// A plain 40-byte file whose alpha bytes are all zero reads as opaque (see Plain40AllAlphaZero).
// The written layout has a longer header with an alpha mask, and that must keep zero alpha as it
// is.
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

// The .rgba file holds red, green, blue and alpha for each pixel, top row first, which is the
// order of Bits(). Pixel i therefore starts at byte 4 * i.
TEST_P(BmpFixtureTest, ReadsThePixelsTheIndependentDecoderReports) {
    const QString name = QString::fromLatin1(GetParam().file);
    TBitmap32 bitmap;
    bitmap.LoadFromFile(dataPath(QStringLiteral("bmp/") + name + QStringLiteral(".bmp")));
    const QByteArray rgba =
        readBytes(dataPath(QStringLiteral("bmp/") + name + QStringLiteral(".rgba")));
    ASSERT_EQ(bitmap.Width(), 13);
    ASSERT_EQ(bitmap.Height(), 7);
    // Checked before the loop, which reads all 364 bytes through a raw pointer.
    ASSERT_EQ(rgba.size(), 13 * 7 * 4);
    for (int i = 0; i < 13 * 7; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(rgba.constData()) + 4 * i;
        const TColor32 expected = Color32(p[0], p[1], p[2], GetParam().alphaFromFile ? p[3] : 255);
        // Stops at the first pixel that differs, so a wrong channel order does not print 91
        // failures.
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

// Both fixtures show the same picture, so a palette lookup has to end in exactly the colours that
// the direct form stores.
TEST(BmpReadTest, PaletteFormReadsLikeTheTrueColourForm) {
    TBitmap32 rgb, pal;
    rgb.LoadFromFile(dataPath(QStringLiteral("bmp/rgb24.bmp")));
    pal.LoadFromFile(dataPath(QStringLiteral("bmp/pal4.bmp")));
    EXPECT_EQ(rgb, pal);
}

// --- reading hand-made files through the rules ---

TEST(BmpReadTest, TwentyFourBitRowsArePaddedToFourBytes) {
    BmpLayout s;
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
    BmpLayout s;
    s.width = -1;
    // A negative height puts the top row first in the file, so here (1, 2, 3) belongs to y = 0. A
    // negative width does not mirror anything.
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
    // Goes into the info header, so it has an effect from a size of 56 bytes on; a 40-byte header
    // has no place for it.
    quint32 alphaMask;
    QByteArray rows;  // one 2 x 1 row
    // Written as 0xAARRGGBB: the file bytes 03 02 01 80 read with standard masks are 0x80010203.
    TColor32 expected[2];
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpThirtyTwoBitTest : public ::testing::TestWithParam<AlphaCase> {};

// The colour masks inside the header stay zero; the bitfield cases, including those with a 56-byte
// header, supply theirs through afterHeader.
TEST_P(BmpThirtyTwoBitTest, ReadsChannelsAndAlpha) {
    const AlphaCase& c = GetParam();
    BmpLayout s;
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

// Zero alpha in every pixel of a 40-byte file means opaque; one nonzero alpha byte makes all of
// them count, as in Plain40SomeAlpha. Masks that are zero or overlap give way to the standard
// ones, and an overlapping alpha mask becomes the bits the colours leave free, 0xFF000000. Other
// masks are used as given, and bits outside them, such as the 77 bytes, are ignored. Channels
// scale by value * 255 / maximum, rounded: 16 of 31 gives 132, 512 of 1023 gives 128, 64 of 127
// gives 129.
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
                                           // Narrow and wide channels are scaled to
                                           // 0..255, as in the 16-bit form.
                                           AlphaCase{"FiveBitMasksScaleToFullRange",
                                                     40,
                                                     3,
                                                     le32({0x7C00, 0x03E0, 0x001F}),
                                                     0,
                                                     QByteArray::fromHex("FF7F0000 10000000"),
                                                     {0xFFFFFFFF, 0xFF000084}},
                                           AlphaCase{"TenTenTenTwo",
                                                     56,
                                                     3,
                                                     le32({0x3FF00000, 0x000FFC00, 0x000003FF}),
                                                     0xC0000000,
                                                     // red 1023, alpha 3 | green 512,
                                                     // blue 1023, alpha 1
                                                     QByteArray::fromHex("0000F0FF FF030840"),
                                                     {0xFFFF0000, Color32(0, 128, 255, 85)}},
                                           AlphaCase{"ElevenElevenTen",
                                                     40,
                                                     3,
                                                     le32({0xFFE00000, 0x001FFC00, 0x000003FF}),
                                                     0,
                                                     // red 2047, green 1024 | blue 1023
                                                     QByteArray::fromHex("0000F0FF FF030000"),
                                                     {Color32(255, 128, 0), Color32(0, 0, 255)}},
                                           AlphaCase{"SevenOneEightSeven",
                                                     56,
                                                     3,
                                                     le32({0x7F000000, 0x00800000, 0x007F8000}),
                                                     0x00007F00,
                                                     // 127, 1, 255, 127 | 64, 0, 128, 1
                                                     QByteArray::fromHex("00FFFF7F 00014040"),
                                                     {0xFFFFFFFF, Color32(129, 0, 128, 2)}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpReadTest, VersionFiveWithMasksInTheHeaderReadsFromTheRowOffset) {
    // As GIMP and ImageMagick write it: no repeated masks, rows right behind.
    BmpLayout s;
    s.infoSize = 124;
    s.bits = 32;
    s.height = 1;
    s.compression = 3;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    // The rows start at 14 + 124 = 138 and are 8 bytes long. Skipping 12 bytes for repeated masks
    // would run past the end of the file.
    s.rows = QByteArray::fromHex("03020180 060504FF");
    const TBitmap32 b = decode(makeBmp(s));
    EXPECT_EQ(b.Pixel(0, 0), 0x80010203u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF040506u);
}

TEST(BmpReadTest, VersionFourWithRepeatedMasksSkipsThem) {
    BmpLayout s;
    s.infoSize = 108;
    s.bits = 32;
    s.height = 1;
    s.compression = 3;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    // The rows now start at 14 + 108 + 12 = 134. A reader that took them from right behind the
    // header would return the red mask as the first pixel.
    s.afterHeader = le32({0x00FF0000, 0x0000FF00, 0x000000FF});
    s.rows = QByteArray::fromHex("03020180 060504FF");
    const TBitmap32 b = decode(makeBmp(s));
    EXPECT_EQ(b.Pixel(0, 0), 0x80010203u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF040506u);
}

TEST(BmpReadTest, ColourTableEntriesAreSkipped) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.coloursUsed = 2;
    // Two entries of four bytes each, so the row starts at 54 + 8 = 62. Taking the table for
    // pixels would give (0x55, 0x55, 0x55).
    s.afterHeader = QByteArray(8, '\x55');
    s.rows = QByteArray::fromHex("030201 00");
    EXPECT_EQ(decode(makeBmp(s)).Pixel(0, 0), Color32(1, 2, 3));
}

TEST(BmpReadTest, SixteenBitChannelsScaleToFullRange) {
    BmpLayout s;
    s.width = 3;
    s.height = 1;
    s.bits = 16;
    s.compression = 3;
    s.afterHeader = le32({0xF800, 0x07E0, 0x001F});
    // Each pixel has its low byte first: E007 is 0x07E0, all six green bits, and 0080 is 0x8000,
    // red 16, which scales to 16 * 255 / 31 = 131.6 and rounds to 132. The last two bytes pad the
    // row from 6 to 8.
    s.rows = QByteArray::fromHex("E007 1F00 0080 0000");  // green, blue, red 16 of 31
    const TBitmap32 b = decode(makeBmp(s));
    EXPECT_EQ(b.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(2, 0), Color32(132, 0, 0));
}

// A width of zero needs no row data, so the file is complete without any. The height is still
// reported as its absolute value, and writing the result gives the headers alone.
TEST(BmpReadTest, ZeroSizedImagesReadAsEmpty) {
    for (const quint16 bits : {16, 24, 32}) {
        BmpLayout s;
        s.bits = bits;
        s.width = 0;
        s.height = -0x40000000;  // rows of nothing, so many that walking them would hang
        const TBitmap32 b = decode(makeBmp(s));
        EXPECT_TRUE(b.Empty()) << bits;
        EXPECT_EQ(b.Height(), 0x40000000) << bits;
        EXPECT_EQ(grave::encodeBmp(b).size(), 134) << bits;
    }
}

// Bad input: every case ends in the one error with its message, never a
// crash, a read past the data or a huge allocation.
const QString kUnsupported = QStringLiteral("Unsupported stream format");
// Without a file name, because decodeBitmap sees bytes only. LoadFromFile puts the path into the
// same sentence, as BmpCutShortTest expects.
const QString kCutShort = QStringLiteral("The picture ends before its last row");

struct BadCase {
    const char* name;
    QByteArray data;
    QString message;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BmpBadInputTest, IsRefusedWithItsMessage) {
    try {
        const TBitmap32 b = decode(GetParam().data);
        // Reaching this line means that the data was accepted. The size read is printed to show
        // which header fields were believed.
        ADD_FAILURE() << "read a " << b.Width() << " x " << b.Height();
    } catch (const grave::Error& e) {
        // Compared as std::string so that GoogleTest prints both messages as readable text.
        EXPECT_EQ(e.message().toStdString(), GetParam().message.toStdString());
    }
}

// Works on its own copy of the layout and fills the rows with one repeated byte, since the cases
// look at the length and not at the pixels.
BmpLayout withRows(BmpLayout s, int bytes) {
    s.rows = QByteArray(bytes, '\x11');
    return s;
}

// rowBytes is the real number of bytes stored and is not derived from the size. That lets a tiny
// file claim a picture of 2147483647 pixels across.
BmpLayout sized(qint32 w, qint32 h, int rowBytes, quint16 bits = 24, quint32 compression = 0,
                quint32 coloursUsed = 0) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.compression = compression;
    s.coloursUsed = coloursUsed;
    return withRows(s, rowBytes);
}

// The default layout needs two rows of 8 bytes, so 15 bytes are one short. INT_MIN is refused as
// unsupported because its absolute value does not fit in an int. HugeBoth claims 65536 x 65536
// pixels, a count of 2^32 that would wrap to 0 in 32 bits, and HugeColourTable claims a table of
// nearly 16 GB; sizes like these have to be worked out in 64 bits before they are compared with
// the data at hand.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpBadInputTest,
    ::testing::Values(
        BadCase{"Empty", QByteArray(), kUnsupported},
        BadCase{"OnlyB", QByteArray("B"), kUnsupported},
        BadCase{"Text", QByteArray("This is a text file, not a picture.\r\n"), kUnsupported},
        BadCase{"HeaderOnly", makeBmp(BmpLayout()).left(14), kUnsupported},
        BadCase{"InfoHeaderCut", makeBmp(BmpLayout()).left(30), kUnsupported},
        BadCase{"RowsShort", makeBmp(withRows(BmpLayout(), 15)), kCutShort},
        BadCase{"HugeWidth", makeBmp(sized(0x7FFFFFFF, 1, 16)), kCutShort},
        BadCase{"HugeHeight", makeBmp(sized(1, 0x7FFFFFFF, 16)), kCutShort},
        BadCase{"MinIntWidth", makeBmp(sized(INT_MIN, 1, 16)), kUnsupported},
        BadCase{"MinIntHeight", makeBmp(sized(1, INT_MIN, 16)), kUnsupported},
        BadCase{"HugeBoth", makeBmp(sized(-65536, -65536, 64, 32)), kCutShort},
        BadCase{"HugeColourTable", makeBmp(sized(1, 1, 4, 24, 0, 0xFFFFFFFF)), kCutShort},
        BadCase{"HugePaletteWidth", makeBmp(sized(0x7FFFFFFF, 0x7FFFFFFF, 64, 8, 0, 2)), kCutShort},
        // Rows behind an offset inside the file that end early are cut
        // short, even where they would fit earlier.
        BadCase{"OffsetLeavingTooFewBytes", makeBmp([] {
                    BmpLayout s = withRows(BmpLayout(), 16);
                    // Offset 58 lies inside the 70-byte file and leaves 12 of the 16 bytes needed.
                    // Starting at 54 would fit, but a valid offset must not be replaced by a
                    // guess.
                    s.rowOffset = 14 + 40 + 4;
                    return s;
                }()),
                kCutShort},
        BadCase{"BitfieldsMasksCut", makeBmp(sized(1, 1, 0, 32, 3)), kCutShort},
        BadCase{"UnknownCompression", makeBmp(sized(2, 2, 16, 24, 7)), kUnsupported},
        BadCase{"ZeroBits", makeBmp(sized(2, 2, 16, 0)), kUnsupported}),
    [](const auto& info) { return std::string(info.param.name); });

// --- where the rows start ---

struct OffsetCase {
    const char* name;
    quint16 bits;
    quint32 compression;
    quint32 infoSize;
    QByteArray afterHeader;  // masks, then any gap before the rows
    qint64 rowOffset;        // -1: right behind afterHeader
};
void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpRowOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// One 2 x 1 row of (1, 2, 3) and (4, 5, 6) in the case's pixel size.
QByteArray oneRow(quint16 bits) {
    if (bits == 24) return QByteArray::fromHex("030201 060504 0000");
    return QByteArray::fromHex("030201FF 060504FF");
}

TEST_P(BmpRowOffsetTest, ReadsTheRowsWhereTheRuleFindsThem) {
    const OffsetCase& c = GetParam();
    BmpLayout s;
    s.infoSize = c.infoSize;
    s.bits = c.bits;
    s.height = 1;
    s.compression = c.compression;
    s.afterHeader = c.afterHeader;
    s.rows = oneRow(c.bits);
    s.rowOffset = c.rowOffset;
    // With rowOffset -1 makeBmp counts the whole of afterHeader, gap included, so the offset in
    // the file points exactly at the row.
    const TBitmap32 b = decode(makeBmp(s));
    ASSERT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(0, 0), Color32(1, 2, 3));
    EXPECT_EQ(b.Pixel(1, 0), Color32(4, 5, 6));
}

// Five bytes, a multiple of neither 3 nor 4, so a reader that ignored the offset would also split
// the pixels in the wrong places.
const QByteArray kGap = QByteArray::fromHex("EEEEEEEEEE");
const QByteArray kMasks = le32({0x00FF0000, 0x0000FF00, 0x000000FF});

// In the gap cases the rows start at 54 + 5 = 59, at 54 + 12 + 5 = 71 with masks, and at 14 + 124
// + 5 = 143 for the longest header. Offset 58 points into masks that fill 54 to 65, so it is not
// usable and the row is found at 66.
INSTANTIATE_TEST_SUITE_P(Rule, BmpRowOffsetTest,
                         ::testing::Values(
                             // Writers may leave bytes between the header and the rows.
                             OffsetCase{"TwentyFourBitAfterAGap", 24, 0, 40, kGap, -1},
                             OffsetCase{"ThirtyTwoBitAfterAGap", 32, 0, 40, kGap, -1},
                             OffsetCase{"BitfieldsAfterMasksAndAGap", 32, 3, 40, kMasks + kGap, -1},
                             OffsetCase{"VersionFiveAfterAGap", 24, 0, 124, kGap, -1},
                             // An offset inside the header or past the end of the file
                             // falls back to the end of the header and colour table.
                             OffsetCase{"OffsetZero", 24, 0, 40, {}, 0},
                             OffsetCase{"OffsetInsideTheHeader", 32, 0, 40, {}, 30},
                             OffsetCase{"OffsetInsideTheMasks", 32, 3, 40, kMasks, 58},
                             OffsetCase{"OffsetPastTheEnd", 24, 0, 40, {}, 0x7FFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpReadTest, OurOwnLayoutReadsTheSameWithAGapBeforeItsRows) {
    const QByteArray file = grave::encodeBmp(patternBitmap(3, 2));
    ASSERT_EQ(u32At(file, 10), 134u);
    // Six filler bytes move the rows to 140. The length field at offset 2 keeps its old value of
    // 158 while the file grows to 164, so this also shows that the pixels do not depend on that
    // field.
    QByteArray gapped = file.left(134) + QByteArray(6, '\x77') + file.mid(134);
    putU32(gapped, 10, 140);
    EXPECT_EQ(decode(gapped), patternBitmap(3, 2));
}

// --- files that end early ---

// A BMP of 1 to 8 bits with a colour table of `colours` entries, each
// entry `entrySize` bytes, with `header` (the info header) in front.
QByteArray paletteBmp(const QByteArray& header, int colours, int entrySize,
                      const QByteArray& rows) {
    QByteArray table;
    for (int i = 0; i < colours; ++i) {
        // Wraps around from entry 16 on. The tests using this table check sizes and errors, not
        // colours, so repeated values do no harm.
        table += char(i * 16);
        table += char(255 - i * 16);
        table += char(i);
        if (entrySize == 4) table += '\0';
    }
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    putU32(file, 10, quint32(14 + header.size() + table.size()));
    file += header + table + rows;
    putU32(file, 2, quint32(file.size()));
    return file;
}

// Lets makeBmp write the fields and cuts out bytes 14 to 53, the info header without the file
// header, for paletteBmp to put its own in front.
QByteArray infoHeader40(qint32 w, qint32 h, quint16 bits, quint32 compression, quint32 colours) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.compression = compression;
    s.coloursUsed = colours;
    return makeBmp(s).mid(14, 40);
}

// The 12-byte header of the oldest form: 16-bit sizes, 3-byte colours.
QByteArray coreHeader(quint16 w, quint16 h, quint16 bits) {
    QByteArray info(12, '\0');
    putU32(info, 0, 12);
    // The quint16 argument makes this write two bytes. A wider type would overwrite the height,
    // which follows directly at offset 6.
    qToLittleEndian(w, info.data() + 4);
    qToLittleEndian(h, info.data() + 6);
    info[8] = 1;
    info[10] = char(bits);
    return info;
}

struct CutCase {
    const char* name;
    QByteArray whole;  // reads as a 4 x 3 picture
    qint64 keep;       // bytes kept of it; negative: counted from the end
};
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpCutShortTest : public ::testing::TestWithParam<CutCase> {};

// The whole file is read first, so that the refusal afterwards can come from the missing bytes
// alone and not from a mistake in the hand-made file.
TEST_P(BmpCutShortTest, IsRefusedNamingTheFileAndReadsWhenWhole) {
    const CutCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.bmp"));
    writeBytes(path, c.whole);
    TBitmap32 whole;
    ASSERT_NO_THROW(whole.LoadFromFile(path));
    EXPECT_EQ(whole.Width(), 4);
    EXPECT_EQ(whole.Height(), 3);

    // A negative keep is added to the size: -1 drops the last byte, while 154 keeps the first 154
    // bytes.
    writeBytes(path, c.whole.left(c.keep < 0 ? c.whole.size() + c.keep : c.keep));
    // Given contents of its own beforehand, to show at the end that a failed load leaves the
    // bitmap as it was.
    TBitmap32 cut = patternBitmap(2, 2);
    try {
        cut.LoadFromFile(path);
        ADD_FAILURE() << "read a " << cut.Width() << " x " << cut.Height();
    } catch (const grave::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The picture \"%1\" ends before its last row").arg(path))
            << e.message().toStdString();
    }
    EXPECT_EQ(cut, patternBitmap(2, 2));
}

// Rows of 4 x 3 pixels at `bits` a pixel, each row padded to 4 bytes.
QByteArray rowsOf(int bits) {
    // Rounds the row up to whole 32-bit units: 4 pixels of 1 bit take 4 bytes, of 16 bits 8, of 24
    // bits 12.
    const int stride = (4 * bits + 31) / 32 * 4;
    QByteArray rows;
    // The values 0x01 and 0x12 also work as palette indexes: 1 and 18 at 8 bits, nibbles 0, 1 and
    // 2 at 4 bits, each within the table that goes with it.
    for (int i = 0; i < 3 * stride; ++i) rows += char(i % 2 ? 0x12 : 0x01);
    return rows;
}

// Builds a complete 4 x 3 picture without a palette. With compression 3 the masks go where the
// header size calls for them: behind a header shorter than 52 bytes, inside a longer one.
BmpLayout truecolour(quint32 infoSize, quint16 bits, quint32 compression = 0) {
    BmpLayout s;
    s.infoSize = infoSize;
    s.width = 4;
    s.height = 3;
    s.bits = bits;
    s.compression = compression;
    if (compression == 3 && infoSize < 52) s.afterHeader = kMasks;
    if (compression == 3 && infoSize >= 52)
        std::copy_n(std::begin({0x00FF0000u, 0x0000FF00u, 0x000000FFu}), 3, s.masks);
    // 16-bit pixels cannot use the 8-bit-per-channel masks set above, so 5-5-5 masks replace them.
    if (compression == 3 && bits == 16) s.afterHeader = le32({0x7C00, 0x03E0, 0x001F});
    if (compression == 3 && bits == 16 && infoSize >= 52) {
        // The line for 16 bits has just filled afterHeader whatever the header size. In a longer
        // header the masks belong inside, and leaving both would put 12 extra bytes before the
        // rows.
        s.afterHeader.clear();
        std::copy_n(std::begin({0x7C00u, 0x03E0u, 0x001Fu}), 3, s.masks);
    }
    s.rows = rowsOf(bits);
    return s;
}

// Run-length rows of a 4 x 3 picture: each row one run of 4, then the end
// of the row; the end-of-picture marker last.
const QByteArray kRunLengthRows = QByteArray::fromHex("0401 0000 0402 0000 0403 0000 0001");

QByteArray fixture(const char* name) {
    return readBytes(dataPath(QStringLiteral("bmp/%1.bmp").arg(QLatin1String(name))));
}

// Losing one byte is enough for a refusal, even where it is padding: a 1-bit row holds its 4
// pixels in the first of its 4 bytes. EightBitCutInTheColourTable keeps 100 of 1024 table bytes,
// 25 entries, and gives the same message as missing rows. The run-length cases lose their end
// marker or part of a run.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, BmpCutShortTest,
    ::testing::Values(
        CutCase{"OneBit", paletteBmp(infoHeader40(4, 3, 1, 0, 2), 2, 4, rowsOf(1)), -1},
        CutCase{"FourBit", paletteBmp(infoHeader40(4, 3, 4, 0, 16), 16, 4, rowsOf(4)), -1},
        CutCase{"EightBit", paletteBmp(infoHeader40(4, 3, 8, 0, 0), 256, 4, rowsOf(8)), -1},
        CutCase{"EightBitCoreHeader", paletteBmp(coreHeader(4, 3, 8), 256, 3, rowsOf(8)), -1},
        CutCase{"OneBitCoreHeader", paletteBmp(coreHeader(4, 3, 1), 2, 3, rowsOf(1)), -1},
        CutCase{"TwentyFourBitCoreHeader", paletteBmp(coreHeader(4, 3, 24), 0, 3, rowsOf(24)), -1},
        CutCase{"EightBitCutInTheColourTable",
                paletteBmp(infoHeader40(4, 3, 8, 0, 0), 256, 4, rowsOf(8)), 14 + 40 + 100},
        CutCase{"RunLengthEightWithoutItsEndMarker",
                paletteBmp(infoHeader40(4, 3, 8, 1, 4), 4, 4, kRunLengthRows), -2},
        CutCase{"RunLengthFourWithoutItsEndMarker",
                paletteBmp(infoHeader40(4, 3, 4, 2, 4), 4, 4, kRunLengthRows), -2},
        CutCase{"RunLengthCutInARun", paletteBmp(infoHeader40(4, 3, 8, 1, 4), 4, 4, kRunLengthRows),
                -9},
        CutCase{"SixteenBit", makeBmp(truecolour(40, 16)), -1},
        CutCase{"SixteenBitBitfields", makeBmp(truecolour(40, 16, 3)), -1},
        CutCase{"SixteenBitVersionFive", makeBmp(truecolour(124, 16, 3)), -1},
        CutCase{"TwentyFourBit", makeBmp(truecolour(40, 24)), -1},
        CutCase{"TwentyFourBitVersionFour", makeBmp(truecolour(108, 24)), -1},
        CutCase{"ThirtyTwoBit", makeBmp(truecolour(40, 32)), -1},
        CutCase{"ThirtyTwoBitBitfields", makeBmp(truecolour(40, 32, 3)), -1},
        CutCase{"ThirtyTwoBitVersionTwo", makeBmp(truecolour(52, 32, 3)), -1},
        CutCase{"ThirtyTwoBitVersionThree", makeBmp(truecolour(56, 32, 3)), -1},
        CutCase{"ThirtyTwoBitVersionFive", makeBmp(truecolour(124, 32, 3)), -1},
        CutCase{"OurOwnLayout", grave::encodeBmp(patternBitmap(4, 3)), -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of independent writers cut to half their length, as a copy that
// stopped early leaves them.
class BmpHalfFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BmpHalfFileTest, IsRefusedNamingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("half.bmp"));
    const QByteArray whole = fixture(GetParam());
    // Half the length cuts deep into the data, unlike the single bytes above. The message must
    // still name the path, whatever the form of the file.
    writeBytes(path, whole.left(whole.size() / 2));
    TBitmap32 b;
    try {
        b.LoadFromFile(path);
        ADD_FAILURE() << "read a " << b.Width() << " x " << b.Height();
    } catch (const grave::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The picture \"%1\" ends before its last row").arg(path));
    }
}

INSTANTIATE_TEST_SUITE_P(IndependentWriters, BmpHalfFileTest,
                         ::testing::Values("rgb24", "rgb24_topdown", "pal4", "pal8", "rle8",
                                           "rgb565", "argb32_zero_alpha", "argb32_v5_bitfields"));

TEST(BmpReadTest, ACutShortPngIsRefused) {
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.setPixel(x, y, qRgb(x * 16, y * 16, (x ^ y) * 16));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // Shows first that the complete PNG is readable, so the error for the half can come from the
    // cut alone. No message is compared here, just the error type.
    EXPECT_NO_THROW(decode(png));
    EXPECT_THROW(decode(png.left(png.size() / 2)), grave::Error);
}

TEST(BmpReadTest, ATextFileNamedBmpIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.bmp"));
    writeBytes(path, "just some text\n");
    TBitmap32 b;
    try {
        b.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const grave::Error& e) {
        // This message does not contain the path, unlike the one for a picture that ends early.
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported stream format"));
    }
}

TEST(BmpReadTest, OtherPictureFormatsAreReadByContentOverWhite) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0xFF102030);
    image.setPixel(1, 0, 0x00000000);  // fully transparent: white
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.bmp"));  // PNG inside
    // The explicit format wins over the suffix, so the file holds a PNG under a .bmp name and can
    // be read by its content alone.
    ASSERT_TRUE(image.save(path, "PNG"));
    TBitmap32 b;
    b.LoadFromFile(path);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF102030u);
    // Blended over white, a pixel with alpha 0 becomes opaque white whatever its own colour; the
    // opaque pixel beside it keeps its value.
    EXPECT_EQ(b.Pixel(1, 0), 0xFFFFFFFFu);
}

// --- writing ---
// (Failures to read or write a file are rows of the read and write fault
// tables, for every reader and writer.)

TEST(BmpWriteTest, AnExistingFileIsReplacedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.bmp"));
    // Far longer than the new file, which has 134 + 36 = 170 bytes. If the old contents were
    // overwritten without being cut off, the rest would show up in the comparison.
    writeBytes(path, QByteArray(100000, 'x'));
    const TBitmap32 b = patternBitmap(3, 3);
    b.SaveToFile(path);
    EXPECT_EQ(readBytes(path), grave::encodeBmp(b));
}

}  // namespace

/*
 * Checks the page archive from its byte layout up to the saved file. Pages lie in pairs in blocks
 * of 51200 bytes: two palettes of 32 bytes, then 192 rows of 256 bytes that the two pages share
 * half and half, two pixels to a byte. Decoding turns palette words into colours and nibbles into
 * pixels; encoding looks each pixel up in a palette and writes only the page's rows. Most tests
 * start from random archives whose palettes have no colour twice, change or decode them, and
 * compare bytes with a calculation of their own.
 */
#include "page_archive.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <random>

#include "binary_digits.h"
#include "bitmap32.h"
#include "error.h"
#include "page_archive_fixture.h"
#include "test_support.h"

namespace {

using namespace grave;
using grave::test::inPagePalette;
using grave::test::inPageRows;
using grave::test::makeArchiveBytes;

// Read as unsigned, since a plain char can be negative and would spoil shifts and comparisons.
quint8 byteAt(const QByteArray& bytes, qint64 offset) {
    return quint8(bytes[offset]);
}

// --- layout ---------------------------------------------------------------

struct OffsetCase {
    int page;
    // row191End is the offset just after the page's last row, not the row's start.
    qint64 palette, row0, row191End;
};
// GoogleTest finds this by its name and type and uses it in failure messages, where it would
// otherwise print raw bytes.
void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << "page " << c.page;
}

class PageOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(PageOffsetTest, PaletteAndRowsWhereTheLayoutPutsThem) {
    const OffsetCase& c = GetParam();
    EXPECT_EQ(PagePaletteOffset(c.page), c.palette);
    EXPECT_EQ(PageRowOffset(c.page, 0), c.row0);
    EXPECT_EQ(PageRowOffset(c.page, 191) + 128, c.row191End);
}

TEST_P(PageOffsetTest, DecodeReadsPaletteAndPixelsFromThoseOffsets) {
    const OffsetCase& c = GetParam();
    // Starts from random bytes, so a read from a wrong offset is very unlikely to find the colours
    // set below.
    QByteArray bytes = makeArchiveBytes();
    // Palette entry 3 is pure red, entry 9 pure blue; row 0 starts with left
    // pixel 3, right pixel 9, and row 191 ends the same way.
    bytes[c.palette + 6] = char(0x1F);
    // Palette entries are two bytes each, low byte first: entry 3 is at +6 and becomes 0x001F,
    // entry 9 is at +18 and becomes 0x7C00.
    bytes[c.palette + 7] = char(0x00);
    bytes[c.palette + 18] = char(0x00);
    bytes[c.palette + 19] = char(0x7C);
    // The low nibble is the left pixel, so 0x93 is 3 and then 9.
    bytes[c.row0] = char(0x93);
    bytes[c.row191End - 1] = char(0x93);
    const PageArchive archive = PageArchive::FromBytes(bytes);
    PagePalette palette;
    TBitmap32 image;
    archive.DecodePage(c.page, palette, image);
    EXPECT_EQ(palette[3], 0xFFF80000u);
    EXPECT_EQ(palette[9], 0xFF0000F8u);
    EXPECT_EQ(image.Pixel(0, 0), 0xFFF80000u);
    EXPECT_EQ(image.Pixel(1, 0), 0xFF0000F8u);
    // The last byte of row 191 holds the pixels at 254 and 255, which ties the end offset to the
    // picture's last corner.
    EXPECT_EQ(image.Pixel(254, 191), 0xFFF80000u);
    EXPECT_EQ(image.Pixel(255, 191), 0xFF0000F8u);
}

// The first three pages and the last two. Page 91 is the odd page of block 45: 45 * 51200 =
// 2304000, its palette is 32 further on and its rows 64 + 128 further on, and the last row ends
// 191 * 256 + 128 after that, at 2353216.
INSTANTIATE_TEST_SUITE_P(Pages, PageOffsetTest,
                         testing::Values(OffsetCase{0, 0, 64, 49088}, OffsetCase{1, 32, 192, 49216},
                                         OffsetCase{2, 51200, 51264, 100288},
                                         OffsetCase{90, 2304000, 2304064, 2353088},
                                         OffsetCase{91, 2304032, 2304192, 2353216}));

TEST(PageDecodeTest, EveryPixelComesFromItsNibble) {
    const QByteArray bytes = makeArchiveBytes(kPageArchiveSize, 7);
    const PageArchive archive = PageArchive::FromBytes(bytes);
    // Even and odd pages from the first, a middle and the last block.
    for (int page : {0, 1, 44, 45, 91}) {
        PagePalette palette;
        TBitmap32 image(3, 5);  // the decode sets the size
        archive.DecodePage(page, palette, image);
        ASSERT_EQ(image.Width(), 256);
        ASSERT_EQ(image.Height(), 192);
        // The offsets are worked out here from plain numbers and not with PagePaletteOffset or
        // PageRowOffset, so a mistake in those cannot hide.
        const qint64 block = (page / 2) * 51200;
        for (int i = 0; i < 16; ++i) {
            const quint16 v = quint16(byteAt(bytes, block + 32 * (page % 2) + 2 * i) |
                                      byteAt(bytes, block + 32 * (page % 2) + 2 * i + 1) << 8);
            ASSERT_EQ(palette[i], DecodePsxColor(v));
        }
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 256; ++x) {
                const quint8 b = byteAt(bytes, block + 64 + 128 * (page % 2) + 256 * y + x / 2);
                // Even columns take the low nibble and odd ones the high nibble of the byte they
                // share.
                const int index = x % 2 == 0 ? b & 15 : b >> 4;
                ASSERT_EQ(image.Pixel(x, y), palette[index]) << page << " " << x << "," << y;
            }
    }
}

// --- colour decode ---------------------------------------------------------

struct ColourCase {
    // Red is in bits 0 to 4, green in 5 to 9, blue in 10 to 14; bit 15 does not reach the colour.
    quint16 psx;
    // Alpha is in the top byte, followed by red, green and blue.
    TColor32 colour;
};
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.psx;
}

class DecodePsxColorTest : public testing::TestWithParam<ColourCase> {};

// Five bits times eight end at 31 * 8 = 248, so the brightest white is 0xF8F8F8 and not 0xFFFFFF.
TEST_P(DecodePsxColorTest, ChannelsTimesEightOpaque) {
    EXPECT_EQ(DecodePsxColor(GetParam().psx), GetParam().colour);
}

// Among them are each channel alone, black and white with and without bit 15, and mixed values:
// 0x2D4A has red 10, green 10 and blue 11, which gives 0x50, 0x50 and 0x58.
INSTANTIATE_TEST_SUITE_P(
    Colours, DecodePsxColorTest,
    testing::Values(ColourCase{0x7FFF, 0xFFF8F8F8}, ColourCase{0x001F, 0xFFF80000},
                    ColourCase{0x03E0, 0xFF00F800}, ColourCase{0x7C00, 0xFF0000F8},
                    ColourCase{0x0000, 0xFF000000}, ColourCase{0x8000, 0xFF000000},
                    ColourCase{0xFFFF, 0xFFF8F8F8}, ColourCase{0x0421, 0xFF080808},
                    ColourCase{0x2D4A, 0xFF505058}));

// The page editor has always derived the fields through HexToBin and
// BinToInt; the bit arithmetic must give the same colour for every value.
TEST(DecodePsxColorTest, AgreesWithTheBinaryDigitRouteForEveryValue) {
    for (int v = 0; v < 65536; ++v) {
        const QString bits =
            HexToBin(QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper());
        ASSERT_EQ(bits.size(), 16);
        // The text starts with the highest bit: digit 0 is bit 15 and is skipped, digits 1 to 5
        // are blue, 6 to 10 green and 11 to 15 red. Three zeros fill the five digits up to eight.
        const auto field = [&](int from) {
            return std::uint8_t(BinToInt(QStringLiteral("000") + bits.mid(from, 5)) * 8);
        };
        ASSERT_EQ(DecodePsxColor(quint16(v)), Color32(field(11), field(6), field(1))) << v;
    }
}

// --- colour match --------------------------------------------------------

PagePalette greyPalette() {
    PagePalette palette;
    for (int i = 0; i < 16; ++i)
        palette[i] = Color32(std::uint8_t(i * 8), std::uint8_t(i * 8), std::uint8_t(i * 8));
    return palette;
}

struct MatchCase {
    const char* name;
    int duplicateAt;  // palette entry set to the colour as well, or -1
    TColor32 paletteColour;
    // The entry that gets paletteColour; the other entries keep their greys.
    int paletteIndex;
    TColor32 pixel;
    int expected;
};
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class ColorMatchTest : public testing::TestWithParam<MatchCase> {
  protected:
    // Sets the second copy last, so an entry named twice in a case ends with the same colour
    // either way.
    PagePalette palette() const {
        PagePalette p = greyPalette();
        p[GetParam().paletteIndex] = GetParam().paletteColour;
        if (GetParam().duplicateAt >= 0) p[GetParam().duplicateAt] = GetParam().paletteColour;
        return p;
    }
};

TEST_P(ColorMatchTest, GetColorIndex) {
    // The components leave the pixel's alpha out, so it can play no part in the match.
    const TColor32 c = GetParam().pixel;
    EXPECT_EQ(GetColorIndex(palette(), RedComponent(c), GreenComponent(c), BlueComponent(c)),
              GetParam().expected);
}

// The encoder has its own fast path; it must agree with GetColorIndex.
TEST_P(ColorMatchTest, EncodePage) {
    PageArchive archive = PageArchive::FromBytes(makeArchiveBytes());
    // Two equal pixels fill one byte, which makes both nibbles visible at once.
    TBitmap32 image(2, 1);
    image.Clear(GetParam().pixel);
    const qint64 unmatched = archive.EncodePage(image, 3, palette());
    // The same index in both nibbles is the index times 17: 7 gives 119, which is 0x77.
    EXPECT_EQ(byteAt(archive.Bytes(), PageRowOffset(3, 0)), GetParam().expected * 17);
    // Index 0 has two meanings, a match with entry 0 or no match at all. Comparing the pixel with
    // entry 0, alpha left out, tells them apart; without a match both pixels are counted.
    const bool known =
        GetParam().expected != 0 || (palette()[0] & 0xFFFFFF) == (GetParam().pixel & 0xFFFFFF);
    EXPECT_EQ(unmatched, known ? 0 : 2);
}

// Where a colour stands twice the higher index wins. Entry 0 is black already, so black at 5 as
// well gives 5, and the duplicate at 3 and 12 gives 12. Colours with low bits set, which no
// decoded palette holds, must match exactly too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorMatchTest,
    testing::Values(MatchCase{"ExactMatch", -1, 0xFFF80000, 7, 0xFFF80000, 7},
                    MatchCase{"HighestDuplicateWins", 12, 0xFF400000, 3, 0xFF400000, 12},
                    MatchCase{"BlackTwiceHighestWins", -1, 0xFF000000, 5, 0xFF000000, 5},
                    MatchCase{"NoMatchGivesZero", -1, 0xFFF80000, 7, 0xFF123456, 0},
                    MatchCase{"PureWhiteIsNotPaletteWhite", -1, 0xFFF8F8F8, 15, 0xFFFFFFFF, 0},
                    MatchCase{"PixelAlphaIgnored", -1, 0xFFF80000, 7, 0x00F80000, 7},
                    MatchCase{"PaletteAlphaIgnored", -1, 0x12F80000, 7, 0xFFF80000, 7},
                    MatchCase{"ColourOutsideThePsxRange", -1, 0xFF010203, 9, 0x80010203, 9},
                    MatchCase{"NearColourOutsideThePsxRange", -1, 0xFF010203, 9, 0xFF010202, 0},
                    MatchCase{"MatchAtIndexZero", -1, 0xFFF80000, 7, 0xFF000000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Random palettes with duplicates and colours of every form, random pixels
// mostly from the palette: every nibble is GetColorIndex's answer and the
// count is the number of pixels no entry holds.
TEST(PageEncodeTest, AgreesWithGetColorIndexOnEveryPixel) {
    // A fixed seed makes every run use the same palettes and pixels.
    std::mt19937 random(42);
    PageArchive archive = PageArchive::FromBytes(makeArchiveBytes());
    for (int round = 0; round < 8; ++round) {
        PagePalette palette;
        for (auto& c : palette) {
            c = random();
            if (round % 2 == 0) c &= 0xFFF8F8F8;  // decoded colours, some made equal below
        }
        // Copies one entry over another, so most rounds have a colour twice and the choice of the
        // higher index is put to use.
        palette[random() % 16] = palette[random() % 16];
        TBitmap32 image(256, 192);
        qint64 expectedUnmatched = 0;
        for (int i = 0; i < kPagePixelCount; ++i) {
            // A quarter of the pixels are random colours and the rest palette colours with a
            // changed alpha, so both matches and misses come up often.
            TColor32 c = random() % 4 == 0 ? TColor32(random())
                                           : palette[random() % 16] ^ (random() & 0xFF000000);
            image.Bits()[i] = c;
            bool known = false;
            // The exclusive or is 0 in the low 24 bits just when red, green and blue are equal.
            for (TColor32 p : palette) known |= ((p ^ c) & 0xFFFFFF) == 0;
            expectedUnmatched += known ? 0 : 1;
        }
        const int page = int(random() % 92);
        // Encoding has to come before the loop below, which reads the nibbles back from the
        // archive.
        ASSERT_EQ(archive.EncodePage(image, page, palette), expectedUnmatched);
        for (int i = 0; i < kPagePixelCount; ++i) {
            // Two pixels share a byte, so pixel 259 is in row 1, at byte 1 of that row, in the
            // high nibble.
            const quint8 b = byteAt(archive.Bytes(), PageRowOffset(page, i / 256) + (i % 256) / 2);
            const TColor32 c = image.Bits()[i];
            ASSERT_EQ(i % 2 == 0 ? b & 15 : b >> 4,
                      GetColorIndex(palette, RedComponent(c), GreenComponent(c), BlueComponent(c)))
                << "pixel " << i;
        }
    }
}

// --- page encode -------------------------------------------------------------

// Offsets where `after` differs from `before`.
std::vector<qint64> changedOffsets(const QByteArray& before, const QByteArray& after) {
    std::vector<qint64> changed;
    for (qint64 i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    return changed;
}

TEST(PageEncodeTest, DecodeThenEncodeLeavesEveryByteUnchanged) {
    // The additional 333 bytes belong to no page and have to survive as well.
    const QByteArray original = makeArchiveBytes(kPageArchiveSize + 333, 3);
    PageArchive archive = PageArchive::FromBytes(original);
    for (int page = 0; page < kPageCount; ++page) {
        PagePalette palette;
        TBitmap32 image;
        archive.DecodePage(page, palette, image);
        // The way back is exact only because no palette holds a colour twice. With a duplicate the
        // higher index would be written, whatever the byte held before.
        ASSERT_EQ(archive.EncodePage(image, page, palette), 0) << page;
    }
    EXPECT_TRUE(archive.Bytes() == original);
}

TEST(PageEncodeTest, BlackAsBothZeroAndFlaggedZeroEncodesAsTheHigherIndex) {
    QByteArray bytes = makeArchiveBytes();
    const qint64 palette = PagePaletteOffset(4);
    // Entry 0 becomes 0x0000 and entry 5, at byte 10, becomes 0x8000. They differ in bit 15 only
    // and decode to the same black.
    bytes[palette + 0] = 0;
    bytes[palette + 1] = 0;
    bytes[palette + 10] = 0;
    bytes[palette + 11] = char(0x80);
    PageArchive archive = PageArchive::FromBytes(bytes);
    TBitmap32 image(256, 192);
    image.Clear(clBlack32);
    EXPECT_EQ(archive.EncodePage(image, 4, archive.Palette(4)), 0);
    for (int row = 0; row < 192; ++row)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(byteAt(archive.Bytes(), PageRowOffset(4, row) + i), 0x55);
}

TEST(PageEncodeTest, AlphaOfThePixelsMakesNoDifference) {
    const QByteArray original = makeArchiveBytes();
    PageArchive opaque = PageArchive::FromBytes(original);
    PageArchive varied = PageArchive::FromBytes(original);
    PagePalette palette;
    TBitmap32 image;
    // The decode is used for its palette and for the picture's size; the pixels are replaced below
    // by a pattern of palette colours.
    opaque.DecodePage(9, palette, image);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) image.SetPixel(x, y, palette[(x * 5 + y) % 16]);
    TBitmap32 translucent = image;
    // 37 has no factor in common with 256, so every alpha value turns up among the pixels.
    for (std::size_t i = 0; i < translucent.PixelCount(); ++i)
        translucent.Bits()[i] = (translucent.Bits()[i] & 0xFFFFFF) | TColor32(i * 37 % 256) << 24;
    EXPECT_EQ(opaque.EncodePage(image, 9, palette), 0);
    EXPECT_EQ(varied.EncodePage(translucent, 9, palette), 0);
    EXPECT_TRUE(opaque.Bytes() == varied.Bytes());
    // Shows that the encoding did write something; two untouched archives would be equal too.
    EXPECT_FALSE(opaque.Bytes() == original);
}

TEST(PageEncodeTest, UnmatchedPixelsAreCountedAndBecomeIndexZero) {
    PageArchive archive = PageArchive::FromBytes(makeArchiveBytes());
    PagePalette palette = greyPalette();
    // Makes the lightest entry the white a decoded palette can hold, which still is not 0xFFFFFF.
    palette[15] = 0xFFF8F8F8;
    TBitmap32 image(256, 192);
    image.Clear(palette[6]);
    for (int x = 0; x < 10; ++x) image.SetPixel(x, 0, clWhite32);  // not the palette's white
    EXPECT_EQ(archive.EncodePage(image, 20, palette), 10);
    // Ten unmatched pixels are the first five bytes; the sixth holds index 6 twice.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(byteAt(archive.Bytes(), PageRowOffset(20, 0) + i), 0x00);
    EXPECT_EQ(byteAt(archive.Bytes(), PageRowOffset(20, 0) + 5), 0x66);
}

// Encoding leaves everything but the page's own rows as it was: the page's
// palette, the other page of its block, the tails of the blocks and bytes
// after the last block.
TEST(PageEncodeTest, ChangesNothingOutsideThePagesRows) {
    // The 1000 bytes after the last block let the test see a write past the pages.
    const QByteArray original = makeArchiveBytes(kPageArchiveSize + 1000, 5);
    for (int page : {0, 1, 2, 3, 44, 45, 90, 91}) {
        // A new copy for each page keeps the changes of the page before out of the comparison.
        PageArchive archive = PageArchive::FromBytes(original);
        const TBitmap32 image = grave::test::patternBitmap(256, 192);
        // The palette passed in differs from the stored one and must not end up in the file.
        // Encoding three times shows that a repeat does not move on or write elsewhere.
        for (int repeat = 0; repeat < 3; ++repeat) archive.EncodePage(image, page, greyPalette());
        ASSERT_EQ(archive.Bytes().size(), original.size());
        const std::vector<qint64> changed = changedOffsets(original, archive.Bytes());
        // A page has 24576 bytes of pixels; many must differ, or the check of their offsets would
        // prove little.
        EXPECT_GT(changed.size(), 10000u) << page;
        for (qint64 offset : changed)
            ASSERT_TRUE(inPageRows(offset, page)) << page << " " << offset;
    }
}

struct SizeCase {
    const char* name;
    int width, height;
    // Half the number of pixels, rounded down, and at most the 24576 bytes of a page.
    qint64 bytesWritten;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class PageEncodeSizeTest : public testing::TestWithParam<SizeCase> {};

// Pixels are packed by count: the image's pixels in memory order, re-wrapped
// at 256 a row, an odd last pixel dropped, nothing past row 191.
TEST_P(PageEncodeSizeTest, PacksPixelsByCount) {
    const SizeCase& c = GetParam();
    const QByteArray original = makeArchiveBytes();
    PageArchive archive = PageArchive::FromBytes(original);
    const PagePalette palette = greyPalette();
    TBitmap32 image(c.width, c.height);
    // The index pattern does not repeat with the row length, so pixels placed in a wrong row or
    // shifted show up.
    for (std::size_t i = 0; i < image.PixelCount(); ++i)
        image.Bits()[i] = palette[(i * 7 + i / 3) % 16];
    const int page = 7;
    EXPECT_EQ(archive.EncodePage(image, page, palette), 0);

    for (qint64 j = 0; j < kPagePixelBytes; ++j) {
        // Byte j of the pixels, counted without gaps, is in row j / 128; the rows themselves are
        // 256 bytes apart in the file.
        const qint64 offset = PageRowOffset(page, int(j / 128)) + j % 128;
        if (j < c.bytesWritten) {
            // Byte 1 holds pixels 2 and 3, with indexes 14 and 22 % 16 = 6, so it is 0x6E: the
            // right pixel goes into the high nibble.
            const std::size_t left = std::size_t(2 * j);
            const int expected =
                int(((left + 1) * 7 + (left + 1) / 3) % 16 << 4 | (left * 7 + left / 3) % 16);
            ASSERT_EQ(byteAt(archive.Bytes(), offset), expected) << j;
        } else {
            // Past the image's last pair the page keeps its old pixels; a smaller image does not
            // clear the rest.
            ASSERT_EQ(archive.Bytes()[offset], original[offset]) << j;
        }
    }
    for (qint64 offset : changedOffsets(original, archive.Bytes()))
        ASSERT_TRUE(inPageRows(offset, page));
}

// For 255 by 191 there are 48705 pixels, so 24352 bytes and one pixel left out. In the narrow
// image pixel 256 belongs to its third row but starts the page's second.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PageEncodeSizeTest,
    testing::Values(SizeCase{"FullPage", 256, 192, 24576}, SizeCase{"Wide", 512, 96, 24576},
                    SizeCase{"Narrow", 100, 3, 150}, SizeCase{"OddCount", 3, 1, 1},
                    SizeCase{"SinglePixel", 1, 1, 0}, SizeCase{"Empty", 0, 0, 0},
                    SizeCase{"OddWidthOddHeight", 255, 191, 24352},
                    SizeCase{"TallerThanAPage", 256, 400, 24576},
                    SizeCase{"Huge", 1000, 1000, 24576}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageEncodeTest, PixelsPastThePageAreNotCounted) {
    PageArchive archive = PageArchive::FromBytes(makeArchiveBytes());
    // One row more than a page, filled with a colour the palette lacks; it is neither written nor
    // counted as unmatched.
    TBitmap32 image(256, 193);
    image.Clear(0xFF000000);
    for (int x = 0; x < 256; ++x) image.SetPixel(x, 192, 0xFF123456);
    EXPECT_EQ(archive.EncodePage(image, 0, greyPalette()), 0);
}

// --- loading ------------------------------------------------------------------

TEST(PageArchiveLoadTest, KeepsEveryByteOfTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZERAD.PIX"));
    // The exact size, one byte more and a whole block more: a longer file is accepted and nothing
    // is cut off.
    for (qint64 size : {kPageArchiveSize, kPageArchiveSize + 1, kPageArchiveSize + 51200}) {
        const QByteArray bytes = makeArchiveBytes(size, unsigned(size));
        grave::test::writeBytes(path, bytes);
        EXPECT_TRUE(PageArchive::Load(path).Bytes() == bytes) << size;
    }
}

TEST(PageArchiveLoadTest, RefusesAnArchiveTooShortForAllPages) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.pix"));
    // 2353216 is where the last row of page 91 ends, so the pixels would all be there, but the
    // archive must also hold the rest of the last block, up to 46 * 51200 = 2355200.
    for (qint64 size : {qint64(0), qint64(100), qint64(2353216), kPageArchiveSize - 1}) {
        grave::test::writeBytes(path, makeArchiveBytes(size));
        try {
            PageArchive::Load(path);
            // Reached only when Load did not throw, which would otherwise pass without notice.
            ADD_FAILURE() << size << " accepted";
        } catch (const grave::Error& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("The page archive \"%1\" is too short: it holds %2 "
                                     "bytes, but 92 pages need 2355200 bytes")
                          .arg(path)
                          .arg(size));
        }
    }
}

TEST(PageArchiveTest, RefusesPageNumbersOutsideTheArchive) {
    PageArchive archive = PageArchive::FromBytes(makeArchiveBytes());
    const QByteArray before = archive.Bytes();
    PagePalette palette;
    TBitmap32 image;
    // Just below the first page, just above the last, and far outside.
    for (int page : {-1, 92, 1000}) {
        EXPECT_THROW(archive.Palette(page), grave::Error);
        EXPECT_THROW(archive.DecodePage(page, palette, image), grave::Error);
        EXPECT_THROW(archive.EncodePage(TBitmap32(256, 192), page, palette), grave::Error);
        EXPECT_THROW(archive.ReplacePixelBytes(page, QByteArray(10, 'x')), grave::Error);
    }
    // The refusals come before any byte is written.
    EXPECT_TRUE(archive.Bytes() == before);
}

TEST(PageArchiveTest, AnArchiveWithNoBytesHasNoPages) {
    // A default archive holds no bytes, so even page 0 is refused.
    PageArchive archive;
    PagePalette palette;
    TBitmap32 image;
    EXPECT_TRUE(archive.IsEmpty());
    EXPECT_THROW(archive.DecodePage(0, palette, image), grave::Error);
    EXPECT_THROW(archive.EncodePage(TBitmap32(256, 192), 0, palette), grave::Error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZERAD.PIX"));
    EXPECT_THROW(archive.Save(path), grave::Error);
    // Saving is refused before the file is created, so no empty archive is left on the disk.
    EXPECT_FALSE(QFile::exists(path));
}

// --- saving -----------------------------------------------------------------------
// (Failures to read or write the file are rows of the read and write fault
// tables.)

TEST(PageArchiveSaveTest, WritesEveryByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZERAD.PIX"));
    const QByteArray original = makeArchiveBytes(kPageArchiveSize + 17);
    grave::test::writeBytes(path, original);
    PageArchive archive = PageArchive::Load(path);
    // Uses the page's own stored palette, so only the pixels can change.
    archive.EncodePage(grave::test::patternBitmap(256, 192), 33, archive.Palette(33));
    archive.Save(path);
    EXPECT_TRUE(grave::test::readBytes(path) == archive.Bytes());
    // Without this a Save that did nothing would pass, because the file held the original from the
    // start.
    EXPECT_FALSE(grave::test::readBytes(path) == original);
}

}  // namespace

namespace {

// A page's bytes stand for themselves: its palette comes first and its rows follow without the
// other page's halves, so they decode to the same picture without the archive.
TEST(PageBytesTest, DecodeOfPageBytesIsTheArchivesDecode) {
    const PageArchive archive = PageArchive::FromBytes(makeArchiveBytes(kPageArchiveSize, 11));
    for (int page : {0, 1, 44, 91}) {
        PagePalette palette;
        TBitmap32 expected, decoded;
        archive.DecodePage(page, palette, expected);
        DecodePageBytes(archive.PageBytes(page), decoded);
        EXPECT_EQ(decoded, expected) << page;
    }
    TBitmap32 image;
    // A page one byte short is refused and not decoded in part.
    EXPECT_THROW(DecodePageBytes(archive.PageBytes(0).chopped(1), image), Error);
}

TEST(PageBytesTest, HoldsPageComparesEveryByteOfThePageOnly) {
    const PageArchive archive = PageArchive::FromBytes(makeArchiveBytes(kPageArchiveSize, 12));
    const QByteArray page = archive.PageBytes(7);
    EXPECT_TRUE(archive.HoldsPage(7, page));
    // Page 6 shares the block with page 7 but has other random bytes, so a comparison with the
    // wrong half would show.
    EXPECT_FALSE(archive.HoldsPage(6, page));
    struct Change {
        const char* name;
        qsizetype at;
    };
    // The first and last byte of both parts and one inside a row: 32 + 95 * 128 + 7 is byte 7 of
    // row 95.
    for (const Change& c :
         {Change{"first palette byte", 0}, Change{"last palette byte", 31},
          Change{"first row byte", kPagePaletteBytes},
          Change{"a middle row's byte", kPagePaletteBytes + 95 * kPageRowBytes + 7},
          Change{"last byte", kPageBytes - 1}}) {
        QByteArray changed = page;
        // Flipping one bit is the smallest change there is, and it makes the byte differ whatever
        // it was.
        changed[c.at] = char(changed[c.at] ^ 1);
        EXPECT_FALSE(archive.HoldsPage(7, changed)) << c.name;
    }
    // A wrong length is simply not the page, while a wrong page number is an error.
    EXPECT_FALSE(archive.HoldsPage(7, page.chopped(1)));
    EXPECT_FALSE(archive.HoldsPage(7, page + "x"));
    EXPECT_THROW(archive.HoldsPage(92, page), Error);
}

}  // namespace

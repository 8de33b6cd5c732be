#include "png_file.h"

#include <gtest/gtest.h>

#include <QImage>

#include "bitmap32.h"
#include "error.h"
#include "test_support.h"

namespace {

// A picture of `colours` opaque colours, every pixel's colour chosen by its
// position so that a swapped index shows.
TBitmap32 colouredBitmap(int width, int height, int colours) {
    TBitmap32 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int k = (x * 7 + y * 13) % colours;
            b.SetPixel(x, y, Color32(uint8_t(k), uint8_t(k >> 8), uint8_t(255 - k % 256)));
        }
    return b;
}

struct PngCase {
    const char* name;
    TBitmap32 bitmap;
    int colourType;  // of the PNG header: 3 palette, 2 RGB, 6 RGBA
    int bitDepth;    // bits a pixel (palette) or a channel
};

void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

class PngFileTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngFileTest, SmallestFaithfulForm) {
    const QByteArray png = grave::encodePng(GetParam().bitmap);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1A\n"));
    ASSERT_EQ(png.mid(12, 4), "IHDR");
    EXPECT_EQ(int(quint8(png[24])), GetParam().bitDepth);
    EXPECT_EQ(int(quint8(png[25])), GetParam().colourType);
    TBitmap32 back;
    back.Assign(QImage::fromData(png, "png"));
    EXPECT_EQ(back, GetParam().bitmap);
}

TBitmap32 withOneTranslucentPixel() {
    TBitmap32 b = colouredBitmap(40, 30, 5);
    b.SetPixel(39, 29, Color32(1, 2, 3, 254));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngFileTest,
    ::testing::Values(PngCase{"page_of_16_colours", colouredBitmap(256, 192, 16), 3, 4},
                      PngCase{"one_colour", colouredBitmap(3, 2, 1), 3, 1},
                      // Rows that end inside a byte.
                      PngCase{"two_colours_odd_width", colouredBitmap(13, 5, 2), 3, 1},
                      PngCase{"four_colours_odd_width", colouredBitmap(7, 3, 4), 3, 2},
                      PngCase{"five_colours_odd_width", colouredBitmap(9, 4, 5), 3, 4},
                      PngCase{"17_colours", colouredBitmap(40, 30, 17), 3, 8},
                      PngCase{"exactly_256_colours", colouredBitmap(64, 64, 256), 3, 8},
                      PngCase{"257_colours_opaque", colouredBitmap(64, 64, 257), 2, 8},
                      PngCase{"one_pixel_not_opaque", withOneTranslucentPixel(), 6, 8},
                      PngCase{"every_pixel_differs_alpha_included",
                              grave::test::patternBitmap(33, 17), 6, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngFileTest, EmptyPictureIsRefused) {
    EXPECT_THROW(grave::encodePng(TBitmap32()), grave::Error);
}

}  // namespace

/*
 * Checks colour packing and the bitmap class: its size and memory order, the plain and the
 * stretched DrawTo, and the image view. Sources with known pixels are drawn onto targets filled
 * beforehand, so that copied and untouched pixels can be told apart. DrawTo is expected to clip at
 * the target's edges and to leave the target alone where the source has no pixel. The last group
 * draws a bitmap onto itself and compares the result with a draw from a separate copy.
 */
#include "bitmap32.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(Color32Test, PacksArgbAndDefaultsToOpaque) {
    EXPECT_EQ(Color32(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(Color32(0x12, 0x34, 0x56), 0xFF123456u);
    // In memory the bytes run blue, green, red, alpha.
    const TColor32 c = Color32(1, 2, 3, 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 4);
}

TEST(Bitmap32Test, SizesAndClears) {
    TBitmap32 empty;
    EXPECT_TRUE(empty.Empty());
    TBitmap32 bitmap(3, 2);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    bitmap.Clear();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.Pixel(x, y), 0xFF000000u);
    bitmap.Clear(0x12345678);
    EXPECT_EQ(bitmap.Pixel(2, 1), 0x12345678u);
    // A zero height keeps the width of 320 though there are no pixels; a negative width is taken
    // as 0.
    bitmap.SetSize(320, 0);
    EXPECT_EQ(bitmap.Width(), 320);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetSize(-5, 4);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.PixelCount(), 0u);
}

TEST(Bitmap32Test, ScanLinesAreRowMajorTopRowFirst) {
    TBitmap32 bitmap(4, 3);
    bitmap.SetPixel(1, 2, 0xAABBCCDD);
    // Row 2 of a bitmap 4 wide starts at element 8, so column 1 is element 9.
    EXPECT_EQ(bitmap.Bits()[2 * 4 + 1], 0xAABBCCDDu);
    EXPECT_EQ(bitmap.ScanLine(2)[1], 0xAABBCCDDu);
}

struct DrawCase {
    const char* name;
    int x, y;
    // Expected target of 4 x 3 after drawing a 2 x 2 source with pixels
    // 1 2 / 3 4 onto a target of 0s; 0 marks untouched.
    TColor32 expected[12];
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawToTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawToTest, CopiesOpaquelyAndClipsAtTheTargetEdges) {
    const DrawCase& c = GetParam();
    TBitmap32 source(2, 2);
    source.SetPixel(0, 0, 1);
    source.SetPixel(1, 0, 2);
    source.SetPixel(0, 1, 3);
    source.SetPixel(1, 1, 4);
    TBitmap32 target(4, 3);
    target.Clear(0);
    // Drawn at -1, -1, only source pixel (1, 1) lands inside, at (0, 0), which is the 4 in
    // LeftAndTop. At x = 3 just the left column fits, giving 1 at element 3 and 3 at element 3 + 4
    // = 7.
    source.DrawTo(target, c.x, c.y);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(target.Bits()[i], c.expected[i]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, DrawToTest,
    ::testing::Values(DrawCase{"Origin", 0, 0, {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0}},
                      DrawCase{"Inside", 1, 1, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}},
                      DrawCase{"RightEdge", 3, 0, {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0}},
                      DrawCase{"BottomEdge", 0, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0}},
                      DrawCase{"LeftAndTop", -1, -1, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      DrawCase{"Outside", 4, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      DrawCase{"FarOutside", -2, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap32Test, DrawToCopiesAlphaWithoutBlending) {
    TBitmap32 source(1, 1);
    // Alpha 0 is fully transparent, so blending would leave the white target as it was; a plain
    // copy replaces it.
    source.SetPixel(0, 0, 0x00112233);
    TBitmap32 target(1, 1);
    target.Clear(0xFFFFFFFF);
    source.DrawTo(target, 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), 0x00112233u);
}

TEST(Bitmap32Test, DrawToWithAnEmptyBitmapDrawsNothing) {
    TBitmap32 empty;
    TBitmap32 target(2, 2);
    target.Clear(7);
    empty.DrawTo(target, 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), 7u);
    TBitmap32 source(2, 2);
    source.DrawTo(empty, 0, 0);
    EXPECT_TRUE(empty.Empty());
}

TEST(Bitmap32Test, StretchByTwoMakesEveryPixelATwoByTwoBlock) {
    const TBitmap32 source = grave::test::patternBitmap(256, 192);
    TBitmap32 target(512, 384);
    source.DrawTo(target, QRect(0, 0, 512, 384), QRect(0, 0, 256, 192));
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(target.Pixel(x, y), source.Pixel(x / 2, y / 2)) << x << "," << y;
}

TEST(Bitmap32Test, StretchIsClippedAtTheTarget) {
    const TBitmap32 source = grave::test::patternBitmap(4, 4);
    TBitmap32 target(5, 5);
    target.Clear(0);
    // Each source pixel covers two target pixels each way, starting at 2, so target 4 reads source
    // (4 - 2) / 2 = 1. The rectangle would run up to 10, but the target stops at 5.
    source.DrawTo(target, QRect(2, 2, 8, 8), QRect(0, 0, 4, 4));
    EXPECT_EQ(target.Pixel(1, 1), 0u);
    EXPECT_EQ(target.Pixel(2, 2), source.Pixel(0, 0));
    EXPECT_EQ(target.Pixel(4, 4), source.Pixel(1, 1));
}

TEST(Bitmap32Test, StretchFromOutsideTheSourceLeavesThoseTargetPixels) {
    const TBitmap32 source = grave::test::patternBitmap(2, 2);
    TBitmap32 target(4, 4);
    for (int i = 0; i < 16; ++i) target.Bits()[i] = TColor32(100 + i);
    // Source columns -1 and 0 enlarged by two: target columns 0 and 1 read
    // outside the source and keep what they held, row by row.
    source.DrawTo(target, QRect(0, 0, 4, 4), QRect(-1, 0, 2, 2));
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(target.Pixel(0, y), TColor32(100 + 4 * y)) << y;
        EXPECT_EQ(target.Pixel(1, y), TColor32(101 + 4 * y)) << y;
        EXPECT_EQ(target.Pixel(2, y), source.Pixel(0, y / 2)) << y;
        EXPECT_EQ(target.Pixel(3, y), source.Pixel(0, y / 2)) << y;
    }
}

TEST(Bitmap32Test, StretchShrinksByNearestNeighbour) {
    const TBitmap32 source = grave::test::patternBitmap(8, 8);
    TBitmap32 target(2, 2);
    // Each target pixel stands for 4 by 4 source pixels and takes the first of them, with no
    // averaging: target 1 reads source 1 * 8 / 2 = 4.
    source.DrawTo(target, QRect(0, 0, 2, 2), QRect(0, 0, 8, 8));
    EXPECT_EQ(target.Pixel(0, 0), source.Pixel(0, 0));
    EXPECT_EQ(target.Pixel(1, 1), source.Pixel(4, 4));
}

TEST(Bitmap32Test, ImageViewSharesTheBitmapsMemory) {
    const TBitmap32 bitmap = grave::test::patternBitmap(5, 3);
    const QImage view = bitmap.ImageView();
    EXPECT_EQ(view.format(), QImage::Format_ARGB32);
    // Equal addresses show that nothing was copied, so the view is valid only while the bitmap
    // keeps its memory.
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(bitmap.Bits()));
    EXPECT_EQ(view.pixel(4, 2), bitmap.Pixel(4, 2));
}

// Drawn onto itself, a bitmap draws the picture as it was before, as it would
// from a copy; rows overlap their own source, so the copy is what is compared.
struct SelfDrawCase {
    const char* name;
    QRect dest;    // empty: the plain DrawTo at dest's top left
    QRect source;  // for the stretched DrawTo
};
void PrintTo(const SelfDrawCase& c, std::ostream* os) {
    *os << c.name;
}

class SelfDrawTest : public ::testing::TestWithParam<SelfDrawCase> {};

TEST_P(SelfDrawTest, DrawsThePictureAsItWasBefore) {
    const SelfDrawCase& c = GetParam();
    TBitmap32 bitmap = grave::test::patternBitmap(40, 9);
    TBitmap32 expected = bitmap;
    // This is a separate copy, so drawing from it onto expected involves no overlap.
    const TBitmap32 before = bitmap;
    // An empty source rectangle picks the plain form, which uses only the position of dest; its 1
    // by 1 size has no effect.
    if (c.source.isEmpty()) {
        before.DrawTo(expected, c.dest.left(), c.dest.top());
        bitmap.DrawTo(bitmap, c.dest.left(), c.dest.top());
    } else {
        before.DrawTo(expected, c.dest, c.source);
        bitmap.DrawTo(bitmap, c.dest, c.source);
    }
    // If the draw changed nothing, the comparison below would also pass for a DrawTo that does
    // nothing.
    EXPECT_NE(expected, before);
    EXPECT_EQ(bitmap, expected);
}

// The shifts go right, left, down and up, so copying in one fixed direction is not enough: moving
// right by one, a left-to-right copy in place would spread column 0 across the whole row.
INSTANTIATE_TEST_SUITE_P(
    Overlaps, SelfDrawTest,
    ::testing::Values(SelfDrawCase{"OnePixelRight", QRect(1, 0, 1, 1), {}},
                      SelfDrawCase{"ThreePixelsLeft", QRect(-3, 0, 1, 1), {}},
                      SelfDrawCase{"OneRowDown", QRect(0, 1, 1, 1), {}},
                      SelfDrawCase{"DiagonalUp", QRect(-2, -1, 1, 1), {}},
                      SelfDrawCase{"StretchedOverItself", QRect(0, 0, 40, 9), QRect(2, 1, 20, 5)},
                      SelfDrawCase{"ShrunkOverItself", QRect(3, 2, 20, 4), QRect(0, 0, 40, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

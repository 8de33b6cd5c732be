#include "paint_box32.h"

#include <gtest/gtest.h>

#include <span>

#include "test_support.h"

namespace {

TEST(PaintBox32Test, ShowsTheBackBufferOneToOne) {
    TPaintBox32 box;
    box.resize(8, 6);
    box.Buffer() = grave::test::patternBitmap(5, 4);
    for (TColor32& c : std::span(box.Buffer().Bits(), box.Buffer().PixelCount())) c |= 0xFF000000;
    box.Repaint();
    const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_GE(shown.width(), 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(shown.pixel(x, y), box.Buffer().Pixel(x, y));
}

}  // namespace

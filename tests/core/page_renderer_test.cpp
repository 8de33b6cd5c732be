/*
 * Paints lines of text with a tiny test font and compares the whole 256 by 192 page, pixel by
 * pixel, with a page built here without the renderer. A table case lists the lines and the
 * Placements they should give; render() paints the former and expectedPage() the latter. The font
 * is loaded once per suite and shared by its tests through static pointers. Separate tests cover
 * the column arithmetic, the doubled preview, painting over old text and a character made of two
 * UTF-16 units.
 */
#include "page_renderer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "bitmap_font.h"
#include "tiny_font.h"

namespace {

// Differs from black, so a black pixel in the frame or an unpainted one in the text area shows up
// in the comparison.
constexpr TColor32 kFrame = 0xFF123456;  // what the page held before

struct Placement {
    char16_t glyph;
    int lineColumn;  // where the line's copy starts in the text area
    int x;           // where the glyph starts in the line
    int line;        // counted from 0
    // By default no extra cut. Only centred_then_right lowers it, to end the centred copy at
    // column 125, where the right-aligned one starts.
    int clipRight = grave::kTextAreaWidth;
};

// The page as it should be: the frame untouched, the text area black, and
// each glyph's top 15 rows at its place, cut at the 224 columns of its line,
// at the text area's edges and at clipRight.
TBitmap32 expectedPage(const std::vector<Placement>& placements) {
    // Built on the first call and reused. at() below throws for a glyph the map lacks, so a
    // mistyped case fails.
    static const std::map<char16_t, TBitmap32> glyphs = grave::test::tinyGlyphs();
    TBitmap32 page(256, 192);
    page.Clear(kFrame);
    // The text area is x 16 to 239 and y 1 to 191; row 0 belongs to the frame.
    for (int y = 1; y < 192; ++y)
        for (int x = 16; x < 240; ++x) page.SetPixel(x, y, clBlack32);
    for (const Placement& p : placements) {
        const TBitmap32& g = glyphs.at(p.glyph);
        for (int gy = 0; gy < std::min(g.Height(), 15); ++gy)
            for (int gx = 0; gx < g.Width(); ++gx) {
                // Lines are 16 rows apart and show 15 rows of a glyph, so a black row stays
                // between them. The twelfth line covers rows 176 to 190 and fits; a thirteenth
                // would begin at row 192, outside the area.
                const int ax = p.lineColumn + p.x + gx, ay = 16 * p.line + gy;
                // There are two cuts at the right. The first is measured within the line: with
                // lineColumn -37 the third x ends at line column 223, which is area column 186,
                // although the area goes on to 223.
                if (p.x + gx >= 224 || ax < 0 || ax >= std::min(224, p.clipRight) || ay >= 191)
                    continue;
                page.SetPixel(16 + ax, 1 + ay, g.Pixel(gx, gy));
            }
    }
    return page;
}

class PageRendererTest : public ::testing::Test {
  protected:
    // GoogleTest calls this once for each suite, and RenderTableTest inherits it, so each of the
    // two suites loads a font of its own and deletes it at its end.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        grave::test::writeTinyFont(dir_->path());
        QStringList missing;
        font_ = new grave::BitmapFont(grave::loadBitmapFont(dir_->path(), missing));
    }
    static void TearDownTestSuite() {
        delete font_;
        delete dir_;
    }
    static TBitmap32 render(const QStringList& lines, TBitmap32* preview = nullptr) {
        TBitmap32 page(256, 192);
        page.Clear(kFrame);
        grave::renderPageText(lines, *font_, page, preview);
        return page;
    }
    static QTemporaryDir* dir_;
    static grave::BitmapFont* font_;
};

QTemporaryDir* PageRendererTest::dir_ = nullptr;
grave::BitmapFont* PageRendererTest::font_ = nullptr;

struct RenderCase {
    const char* name;
    // A leading "*" centres a line, "+" right-aligns it and "*+" draws it both ways. After the
    // leading "*" or "+", another "*" is an ordinary glyph.
    QStringList lines;
    std::vector<Placement> expected;
};

// GoogleTest finds this overload by itself and prints the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderTableTest : public PageRendererTest,
                        public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderTableTest, PlacesEveryPixel) {
    const TBitmap32 page = render(GetParam().lines);
    const TBitmap32 expected = expectedPage(GetParam().expected);
    // ASSERT stops at the first wrong pixel; EXPECT could report all 49152 of them.
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(page.Pixel(x, y), expected.Pixel(x, y)) << "at " << x << ", " << y;
}

QStringList thirteen() {
    QStringList lines;
    for (int i = 0; i < 13; ++i) lines << QStringLiteral("A");
    return lines;
}

std::vector<Placement> twelve() {
    std::vector<Placement> p;
    for (int i = 0; i < 12; ++i) p.push_back({u'A', 0, 0, i});
    return p;
}

// The numbers follow from the widths: A is 5 columns, "*" 4, x 100 and a space 7. Two spaces put B
// at 5 + 14 = 19. A star and an A are 9 wide, so they start at 108 when centred and at 225 - 9 =
// 216 when right-aligned. Three x are 300 wide and centre at -37. Forty spaces take 280 columns,
// which pushes the A past the 224 of the line.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderTableTest,
    ::testing::Values(
        RenderCase{"empty_list", {}, {}},
        RenderCase{"left", {"AB"}, {{u'A', 0, 0, 0}, {u'B', 0, 5, 0}}},
        RenderCase{"two_spaces_leave_14", {"A  B"}, {{u'A', 0, 0, 0}, {u'B', 0, 19, 0}}},
        RenderCase{
            "empty_line_moves_later_lines", {"A", "", "B"}, {{u'A', 0, 0, 0}, {u'B', 0, 0, 2}}},
        RenderCase{"star_alone_is_an_empty_band", {"*", "A"}, {{u'A', 0, 0, 1}}},
        RenderCase{"star_star_draws_a_star", {"**A"}, {{u'*', 108, 0, 0}, {u'A', 108, 4, 0}}},
        RenderCase{"plus_star_is_right_aligned", {"+*A"}, {{u'*', 216, 0, 0}, {u'A', 216, 4, 0}}},
        RenderCase{"centred_101_at_62", {"*w"}, {{u'w', 62, 0, 0}}},
        RenderCase{"centred_224_at_1", {"*y"}, {{u'y', 1, 0, 0}}},
        RenderCase{"centred_227_at_0", {"*v"}, {{u'v', 0, 0, 0}}},
        RenderCase{"centred_228_at_minus_1", {"*z"}, {{u'z', -1, 0, 0}}},
        RenderCase{"right_100_at_125", {"+x"}, {{u'x', 125, 0, 0}}},
        RenderCase{"centred_then_right", {"*+x"}, {{u'x', 63, 0, 0, 125}, {u'x', 125, 0, 0}}},
        RenderCase{"unknown_tab_and_missing_glyph_take_no_room",
                   {"A\tQeB"},
                   {{u'A', 0, 0, 0}, {u'B', 0, 5, 0}}},
        RenderCase{"tall_glyph_keeps_15_rows", {"T", "T"}, {{u'T', 0, 0, 0}, {u'T', 0, 0, 1}}},
        RenderCase{"left_line_cut_at_right_edge",
                   {"xxxA"},
                   {{u'x', 0, 0, 0}, {u'x', 0, 100, 0}, {u'x', 0, 200, 0}}},
        RenderCase{"wide_centred_line_cut_both_sides",
                   {"*xxx"},
                   {{u'x', -37, 0, 0}, {u'x', -37, 100, 0}, {u'x', -37, 200, 0}}},
        RenderCase{"spaces_count_past_the_edge", {QString(40, u' ') + "A"}, {}},
        RenderCase{"thirteen_lines_show_twelve", thirteen(), twelve()}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase {
    const char* name;
    bool centred;
    // The column counts from the left edge of the text area and is negative when a wide line
    // starts left of it.
    qint64 width, column;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << c.name;
}

class ColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTest, WorkedPositions) {
    const ColumnCase& c = GetParam();
    EXPECT_EQ(c.centred ? grave::centredColumn(c.width) : grave::rightAlignedColumn(c.width),
              c.column);
}

// The centred cases fit (226 - width) / 2 rounded toward zero: 101 gives 62 from 62.5, and 227
// gives 0 from -0.5, where rounding down would give -1. The right-aligned ones fit 225 - width.
INSTANTIATE_TEST_SUITE_P(Table, ColumnTest,
                         ::testing::Values(ColumnCase{"centred_0", true, 0, 113},
                                           ColumnCase{"centred_101", true, 101, 62},
                                           ColumnCase{"centred_224", true, 224, 1},
                                           ColumnCase{"centred_228", true, 228, -1},
                                           ColumnCase{"centred_227", true, 227, 0},
                                           ColumnCase{"right_100", false, 100, 125},
                                           ColumnCase{"right_0", false, 0, 225}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageRendererTest, PreviewIsThePageDoubledAndRenderingIsRepeatable) {
    TBitmap32 preview(512, 384);
    // Neither the frame's colour nor black, so a pixel left out of the preview fails the
    // comparison.
    preview.Clear(0xFFABCDEF);
    const QStringList lines{"*AB", "+x", "T"};
    const TBitmap32 page = render(lines, &preview);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(preview.Pixel(x, y), page.Pixel(x / 2, y / 2)) << x << ", " << y;
    // Starts without the fill that preview had, so equal results show that old contents do not
    // matter.
    TBitmap32 again(512, 384);
    EXPECT_EQ(render(lines, &again), page);
    EXPECT_EQ(again, preview);
}

TEST_F(PageRendererTest, NewTextReplacesTheOld) {
    TBitmap32 page(256, 192);
    page.Clear(kFrame);
    grave::renderPageText({"xxx", "xxx", "xxx"}, *font_, page);
    // Only B may remain: this call has to blacken the two lower lines as well as the rest of the
    // first.
    grave::renderPageText({"B"}, *font_, page);
    EXPECT_EQ(page, expectedPage({{u'B', 0, 0, 0}}));
}

TEST(PageRendererSurrogateTest, CharacterOutsideTheBmpIsLookedUpAsTwoUnits) {
    using grave::test::tinyGlyph;
    // U+1F600 is the UTF-16 pair D83D DE00. The font gives each half a glyph, 3 and 4 columns
    // wide, so the A after them starts at 16 + 3 + 4 = 23.
    const QString high(QChar(char16_t(0xD83D))), low(QChar(char16_t(0xDE00)));
    TQXPrefs prefs(QStringList{high + " = h", low + " = l", "A = a"});
    std::vector<TBitmap32> glyphs{tinyGlyph(1, 3, 15), tinyGlyph(2, 4, 15), tinyGlyph(u'A', 5, 15)};
    const grave::BitmapFont font(prefs, glyphs);
    TBitmap32 page(256, 192);
    page.Clear(clBlack32);
    grave::renderPageText({QString::fromUtf16(u"\U0001F600A")}, font, page);
    TBitmap32 expected(256, 192);
    expected.Clear(clBlack32);
    glyphs[0].DrawTo(expected, 16, 1);
    glyphs[1].DrawTo(expected, 19, 1);
    glyphs[2].DrawTo(expected, 23, 1);
    EXPECT_EQ(page, expected);
}

}  // namespace

#include "font_glyphs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "bitmap_font.h"
#include "error.h"
#include "glyph_draft.h"
#include "letter_font.h"
#include "qxPrefs.h"
#include "test_support.h"
#include "tiny_font.h"

namespace {

using grave::GlyphCoverage;
using grave::GlyphStyle;

class LetterFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        grave::test::writeLetterFont(dir.path());
        QStringList missing;
        font = grave::loadBitmapFontFolder(dir.path(), missing);
        ASSERT_TRUE(missing.isEmpty());
    }
    QTemporaryDir dir;
    grave::BitmapFont font;
};

TEST_F(LetterFontTest, StyleTakesColoursByBrightnessAndTheLettersBaseline) {
    const GlyphStyle style = grave::glyphStyleOf(font);
    const auto colours = grave::test::letterFontColours();
    EXPECT_EQ(style.ramp, std::vector<TColor32>(colours.begin(), colours.end()));
    ASSERT_EQ(style.levels.size(), 5u);
    EXPECT_EQ(style.levels.front(), 0);
    EXPECT_EQ(style.levels.back(), 255);
    EXPECT_TRUE(std::is_sorted(style.levels.begin(), style.levels.end()));
    EXPECT_EQ(style.height, 15);
    // The shadow row under the letters is not where they end.
    EXPECT_EQ(style.baseline, 12);
    EXPECT_EQ(style.capHeight, 9);
}

TEST(GlyphStyleTest, HeightIsTheCommonOneAndAFontWithoutLettersStillHasABaseline) {
    // The tiny font's glyphs are 15 rows but T's 20, none shaped as a letter.
    const GlyphStyle style = grave::glyphStyleOf(grave::test::tinyFont());
    EXPECT_EQ(style.height, 15);
    EXPECT_GT(style.baseline, 0);
    EXPECT_LE(style.baseline, 15);
}

TEST(GlyphStyleTest, RefusesAFontWithNothingToMatch) {
    EXPECT_THROW(grave::glyphStyleOf(grave::BitmapFont()), grave::Error);
    TBitmap32 flat(3, 15);
    flat.Clear(Color32(9, 9, 9));
    const grave::BitmapFont oneColour(TQXPrefs(QStringList{"A = a.bmp"}), {flat});
    EXPECT_THROW(grave::glyphStyleOf(oneColour), grave::Error);
}

TEST_F(LetterFontTest, CoverageGoesToTheNearestStepOnTheFontsBaseline) {
    const GlyphStyle style = grave::glyphStyleOf(font);
    QImage coverage(12, 20, QImage::Format_Grayscale8);
    coverage.fill(0);
    // Pen at column 2 on row 14; one row of ink just above the baseline.
    const int levels[] = {255, style.levels[3] + 2, style.levels[2] - 2, style.levels[1], 3};
    for (int i = 0; i < 5; ++i) coverage.scanLine(13)[3 + i] = uchar(levels[i]);
    coverage.scanLine(0)[4] = 255;  // far above the glyph's rows
    const GlyphCoverage drawn{coverage, 2, 14, 4};
    const TBitmap32 glyph = grave::styledGlyph(drawn, style);
    // From the pen (column 2) to past the ink (column 6), wider than the
    // advance; the faintest pixel is background.
    ASSERT_EQ(glyph.Width(), 5);
    ASSERT_EQ(glyph.Height(), 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 5; ++x) {
            TColor32 expected = style.ramp[0];
            if (y == style.baseline - 1 && x >= 1) expected = style.ramp[std::size_t(5 - x)];
            EXPECT_EQ(glyph.Pixel(x, y), expected) << x << "," << y;
        }
    const grave::GlyphCut cut = grave::glyphCut(drawn, style);
    EXPECT_EQ(cut.above, 2);
    EXPECT_EQ(cut.below, 0);
    EXPECT_EQ(grave::glyphCutText(cut, 15), "2 rows of ink above the glyph's 15 are cut");
}

TEST_F(LetterFontTest, AGlyphWithoutInkIsAsWideAsItsAdvance) {
    const GlyphStyle style = grave::glyphStyleOf(font);
    QImage coverage(4, 20, QImage::Format_Grayscale8);
    coverage.fill(1);  // too faint for any step but the background
    const TBitmap32 glyph = grave::styledGlyph({coverage, 0, 14, 5}, style);
    EXPECT_EQ(glyph.Width(), 5);
    for (int y = 0; y < glyph.Height(); ++y)
        for (int x = 0; x < glyph.Width(); ++x) EXPECT_EQ(glyph.Pixel(x, y), style.ramp[0]);
    EXPECT_EQ(grave::glyphCutText(grave::glyphCut({coverage, 0, 14, 5}, style), 15), "");
}

TEST(FontTableKeyTest, EveryKeyReadsBackAsItsCharacter) {
    const char16_t characters[] = {u'=', u'!', u'$', u'#', u';', u'C', 0x105, 0xA0, 0xFF, 0x2116};
    QStringList lines;
    for (char16_t c : characters) lines << grave::fontTableKey(c) + " = f.bmp";
    const TQXPrefs table(lines);
    ASSERT_EQ(table.ItemsCount, int(std::size(characters)));
    for (std::size_t i = 0; i < std::size(characters); ++i)
        EXPECT_EQ(table.GetKeyAt(int(i)), QString(QChar(characters[i])));
    EXPECT_EQ(grave::fontTableKey(u'='), "$CHAR61");
    EXPECT_EQ(grave::fontTableKey(0x105), QStringLiteral("ą"));
}

TEST(GlyphCharactersTest, EachOnceWithoutSpacesAndRefusesWhatCannotBeAKey) {
    EXPECT_EQ(grave::glyphCharacters(QStringLiteral("ą ę ą=")),
              (std::vector<char16_t>{0x105, 0x119, u'='}));
    EXPECT_THROW(grave::glyphCharacters(QStringLiteral("a\U0001F600")), grave::Error);
    EXPECT_THROW(grave::glyphCharacters(QStringLiteral("a\x07")), grave::Error);
    EXPECT_THROW(grave::glyphCharacters(QStringLiteral("   ")), grave::Error);
}

struct TableLinesCase {
    const char* name;
    QByteArray table, expected;
};

class TableLinesTest : public ::testing::TestWithParam<TableLinesCase> {};

TEST_P(TableLinesTest, OldBytesStayAndNewLinesEndAsTheFilesDo) {
    EXPECT_EQ(
        grave::withTableLines(GetParam().table, {"\xC4\x85 = 0105.bmp", "$CHAR61 = 003D.bmp"}),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TableLinesTest,
    ::testing::Values(
        TableLinesCase{"crlf",
                       "\xEF\xBB\xBF"
                       "A = a.bmp\r\n",
                       "\xEF\xBB\xBF"
                       "A = a.bmp\r\n\xC4\x85 = 0105.bmp\r\n$CHAR61 = 003D.bmp\r\n"},
        TableLinesCase{"lf", "A = a.bmp\n;x\n",
                       "A = a.bmp\n;x\n\xC4\x85 = 0105.bmp\n$CHAR61 = 003D.bmp\n"},
        TableLinesCase{"cr", "A = a.bmp\r", "A = a.bmp\r\xC4\x85 = 0105.bmp\r$CHAR61 = 003D.bmp\r"},
        TableLinesCase{"no_last_break", "A = a.bmp\r\nB = b.bmp",
                       "A = a.bmp\r\nB = b.bmp\r\n\xC4\x85 = 0105.bmp\r\n$CHAR61 = 003D.bmp\r\n"},
        TableLinesCase{"mark_only", "\xEF\xBB\xBF",
                       "\xEF\xBB\xBF\xC4\x85 = 0105.bmp\r\n$CHAR61 = 003D.bmp\r\n"},
        TableLinesCase{"empty", "", "\xC4\x85 = 0105.bmp\r\n$CHAR61 = 003D.bmp\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(MissingLettersTest, TheBoxsLettersTheFontLacksEachOnceInOrder) {
    // The tiny font has A, B, *, T, e, v to z; the star in front is an
    // alignment mark, a pair of surrogates can have no key.
    const std::vector<char16_t> letters =
        grave::missingLetters({QStringLiteral("*\u0105A\u0105"),
                               QStringLiteral("+\u0119 \U0001F600"), QStringLiteral("AB\u0105q")},
                              grave::test::tinyFont());
    EXPECT_EQ(letters, (std::vector<char16_t>{0x105, 0x119, u'q'}));
}

}  // namespace

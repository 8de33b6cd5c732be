// Lines fitted to the page break where the renderer cuts them, and what
// comes out passes the check.
#include "page_fit.h"

#include <gtest/gtest.h>

#include "bitmap_font.h"
#include "page_check.h"
#include "tiny_font.h"

namespace {

// The tiny test font in memory (tiny_font.h).
const grave::BitmapFont& font() {
    return grave::test::tinyFont();
}

QString As(int n) {
    return QString(n, u'A');
}

struct FitCase {
    const char* name;
    QString line;
    QStringList fitted;  // empty: the line fits and stays as it is
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitLineTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitLineTest, BreaksWhereTheRendererCutsAndEveryPieceFits) {
    std::vector<grave::FitChange> changes;
    const QStringList out = grave::fitPageLines(
        {QStringLiteral("AB"), GetParam().line, QStringLiteral("B")}, font(), &changes);
    const QStringList fitted =
        GetParam().fitted.isEmpty() ? QStringList{GetParam().line} : GetParam().fitted;
    EXPECT_EQ(out, QStringList{QStringLiteral("AB")} + fitted + QStringList{QStringLiteral("B")});
    if (GetParam().fitted.isEmpty()) {
        EXPECT_TRUE(changes.empty());
    } else {
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].line, 1);
        EXPECT_EQ(changes[0].replacement, fitted);
    }
    for (const QString& piece : fitted)
        EXPECT_FALSE(grave::cutOfLine(piece, font()).inkLost) << piece.toStdString();
}

const QString kBs = QStringLiteral("BBBBBBBBBB");  // 30 pixels

INSTANTIATE_TEST_SUITE_P(
    Table, FitLineTest,
    ::testing::Values(FitCase{"fits_untouched", "AB  BA", {}},
                      FitCase{"full_width_untouched", "y", {}},
                      FitCase{"trailing_spaces_past_the_edge_untouched", "y    ", {}},
                      FitCase{"left", "x x x", {"x x", "x"}},
                      FitCase{"space_run_at_the_break_dropped", "x x   x", {"x x", "x"}},
                      FitCase{"indent_kept_on_the_first_piece", "  x x x", {"  x x", "x"}},
                      FitCase{"centred", "*x x x", {"*x x", "*x"}},
                      // 224 wide centred starts one column in and loses its last.
                      FitCase{"centred_full_width_breaks",
                              "*x " + QString(39, u'B'),
                              {"*x", "*" + QString(39, u'B')}},
                      // A right-aligned piece ends in a space, the fix for its last column.
                      FitCase{"right", "+x x x", {"+x x ", "+x "}},
                      FitCase{"right_only_last_column_ends_in_a_space", "+x", {"+x "}},
                      FitCase{"right_too_wide_for_a_space_breaks_inside",
                              "+" + As(45),
                              {"+" + As(43) + " ", "+AA "}},
                      FitCase{"centred_and_right", "*+x x x", {"*+x x", "*+x"}},
                      FitCase{"word_wider_than_the_area", As(50), {As(44), As(6)}},
                      FitCase{"words_then_a_long_word", "AB " + As(50), {"AB", As(44), As(6)}},
                      // Nine characters break where sixty-five do not: pixels decide.
                      FitCase{"few_wide_characters_break", "x w AB AB", {"x w AB", "AB"}},
                      FitCase{"many_narrow_characters_fit", QStringList(6, kBs).join(u' '), {}},
                      FitCase{"narrow_words_break_by_width",
                              QStringList(7, kBs).join(u' '),
                              {QStringList(6, kBs).join(u' '), kBs}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitPageTest, AGlyphWiderThanTheAreaStandsAloneAndTheRestGoesOn) {
    // "v" alone is cut whatever is done; it gets a line of its own.
    EXPECT_EQ(grave::fitPageLines({"AB v AB"}, font()), (QStringList{"AB", "v", "AB"}));
}

TEST(FitPageTest, OneGlyphWiderThanTheAreaCannotBeHelpedAndStays) {
    std::vector<grave::FitChange> changes;
    EXPECT_EQ(grave::fitPageLines({"v", "*+v"}, font(), &changes), (QStringList{"v", "*+v"}));
    EXPECT_TRUE(changes.empty());
}

TEST(FitPageTest, AVeryLongLineBreaksIntoLinesThatFitAndLosesNoWord) {
    const QString line = QStringList(3000, QStringLiteral("AB")).join(u' ');
    const QStringList out = grave::fitPageLines({"*" + line}, font());
    // "AB" is 8 wide: 15 words and 14 spaces, 218 pixels, fit a line.
    ASSERT_EQ(out.size(), 200);
    QStringList words;
    for (const QString& piece : out) {
        ASSERT_TRUE(piece.startsWith(u'*'));
        EXPECT_FALSE(grave::cutOfLine(piece, font()).inkLost);
        words << piece.mid(1);
    }
    EXPECT_EQ(words.join(u' '), line);
}

TEST(FitPageTest, ChangesNameTheInputLines) {
    std::vector<grave::FitChange> changes;
    const QStringList out =
        grave::fitPageLines({"x x x", "A", "+x", "", "*x x x"}, font(), &changes);
    EXPECT_EQ(out, (QStringList{"x x", "x", "A", "+x ", "", "*x x", "*x"}));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].line, 0);
    EXPECT_EQ(changes[1].line, 2);
    EXPECT_EQ(changes[2].line, 4);
    EXPECT_EQ(changes[2].replacement, (QStringList{"*x x", "*x"}));
}

}  // namespace

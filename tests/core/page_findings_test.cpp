/*
 * Checks what is reported about a page before it is written: pixels whose colour the palette
 * lacks, losses in the lines of text, and the stretches of text to mark for them. The box tests
 * draw lines onto a page with renderPageText, then hand the same lines, font and page to
 * boxFindings. Rendering has to come first, since palette misses are counted from the page's
 * pixels. Findings number lines from 1, with 0 for one that belongs to no line, while text marks
 * number them from 0.
 */
#include "page_findings.h"

#include <gtest/gtest.h>

#include "bitmap_font.h"
#include "page_renderer.h"
#include "test_support.h"
#include "tiny_font.h"

namespace {

using grave::Finding;
using grave::FindingKind;
using grave::TextMark;
using grave::TextMarkKind;

// The tiny test font in memory (tiny_font.h).
const grave::BitmapFont& font() {
    return grave::test::tinyFont();
}

grave::PagePalette greys() {
    grave::PagePalette palette{};
    // Steps of 8 give entry 2 the value 16 and entry 15 the value 120; entry 0 is black, the
    // colour most pages here are cleared to.
    for (int i = 0; i < 16; ++i) palette[std::size_t(i)] = Color32(i * 8, i * 8, i * 8);
    return palette;
}

TEST(CountPaletteMisses, CountsEveryPixelWhoseColourThePaletteLacks) {
    const TColor32 inPalette = Color32(16, 16, 16);
    // One off in red alone: a near colour still counts as a miss.
    const TColor32 missing = Color32(17, 16, 16);
    struct Case {
        const char* name;
        std::vector<TColor32> pixels;
        qint64 misses;
    };
    // In the third case the misses sit at 0, 1, 3 and 5, which makes 4: a run counts once per
    // pixel, and a colour seen earlier counts again.
    const Case cases[] = {
        {"none", {clBlack32, inPalette, inPalette, clBlack32}, 0},
        {"alpha is not compared", {inPalette & 0x00FFFFFF, clBlack32 & 0x00FFFFFF}, 0},
        {"runs and changes", {missing, missing, inPalette, missing, clBlack32, missing}, 4},
        {"a miss after a long run", {clBlack32, clBlack32, clBlack32, missing}, 1},
        {"only misses", {missing, Color32(255, 0, 0), missing}, 3},
    };
    for (const Case& c : cases) {
        TBitmap32 image(int(c.pixels.size()), 1);
        for (std::size_t i = 0; i < c.pixels.size(); ++i) image.SetPixel(int(i), 0, c.pixels[i]);
        EXPECT_EQ(grave::countPaletteMisses(image, greys()), c.misses) << c.name;
    }
    EXPECT_EQ(grave::countPaletteMisses(TBitmap32(), greys()), 0);
    // A page the same size as the game's: what EncodePage would count.
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    page.Clear(missing);
    EXPECT_EQ(grave::countPaletteMisses(page, greys()), grave::kPagePixelCount);
}

TEST(PageWriteQuestion, AddsTheMissCountToTheQuestion) {
    const QString question = QStringLiteral("Do you really want to overwrite the game file?");
    EXPECT_EQ(grave::pageWriteQuestion(0), question);
    EXPECT_EQ(grave::pageWriteQuestion(1),
              question + QStringLiteral("\n\n1 pixel has a colour this page's palette lacks and "
                                        "will be written as colour 0."));
    EXPECT_EQ(grave::pageWriteQuestion(37),
              question + QStringLiteral("\n\n37 pixels have a colour this page's palette lacks "
                                        "and will be written as colour 0."));
}

TEST(BoxFindings, NumbersByTheBoxLinesAndAddsThePaletteFinding) {
    // The tiny font has no 'q', and its 'y' is as wide as the text area, so the 'A' after it is
    // cut off.
    const QStringList lines = {QStringLiteral("AB"), QStringLiteral("AqB"), QStringLiteral("yA")};
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    page.Clear(clBlack32);
    grave::renderPageText(lines, font(), page);
    const std::vector<Finding> findings =
        grave::boxFindings(4, lines, font(), page, greys()).lossesByLine;
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].line, 2);
    EXPECT_EQ(findings[0].kind, FindingKind::MissingGlyph);
    EXPECT_EQ(findings[0].column, 1);
    EXPECT_EQ(grave::findingRowText(findings[0]),
              QStringLiteral("Line 2: no glyph for 'q' (U+0071)"));
    EXPECT_EQ(findings[1].line, 3);
    EXPECT_EQ(findings[1].kind, FindingKind::LineCut);
    // The tiny glyphs' colours are in no palette of greys.
    EXPECT_EQ(findings[2].kind, FindingKind::PaletteMiss);
    EXPECT_EQ(findings[2].line, 0);
    const qint64 misses = grave::countPaletteMisses(page, greys());
    EXPECT_GT(misses, 0);
    EXPECT_EQ(grave::findingRowText(findings[2]), grave::paletteMissFinding(4, 0, misses).message);

    // A page whose colours the palette has: no palette finding.
    TBitmap32 black(grave::kPageWidth, grave::kPageHeight);
    black.Clear(clBlack32);
    EXPECT_TRUE(grave::boxFindings(4, {}, font(), black, greys()).empty());
}

// The palette finding of a rendered page counts what the write would: the
// frame around the text area, and the text area itself when the palette
// lacks a colour of the glyphs drawn.
TEST(BoxFindings, PaletteFindingCountsWhatTheWriteWould) {
    QStringList table;
    std::vector<TBitmap32> glyphs;
    table << QStringLiteral("A = a.bmp") << QStringLiteral("B = b.bmp");
    // Glyphs follow the order of the table, A first and then B. Both use grey 3, so the palette
    // without it turns part of the text into misses.
    glyphs.push_back(grave::test::paletteGlyph(5, 0));
    glyphs.push_back(grave::test::paletteGlyph(3, 1));
    const grave::BitmapFont greyFont(TQXPrefs(table), std::move(glyphs));
    grave::PagePalette withoutGrey3 = greys();
    withoutGrey3[3] = Color32(248, 0, 0);
    const QStringList lines = {QStringLiteral("AB"), QStringLiteral("*BA"), QStringLiteral("+B")};
    // Two frames and two palettes cover no misses, misses in the glyphs, in the frame, and in
    // both. The frame's red is 200, not the 248 that replaces grey 3, so neither palette has it.
    for (const TColor32 frame : {clBlack32, Color32(200, 0, 0)}) {
        TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
        page.Clear(frame);
        grave::renderPageText(lines, greyFont, page);
        for (const grave::PagePalette& palette : {greys(), withoutGrey3}) {
            const qint64 expected = grave::countPaletteMisses(page, palette);
            const std::vector<Finding> findings =
                grave::boxFindings(0, lines, greyFont, page, palette).losses;
            QStringList said;
            for (const Finding& f : findings)
                if (f.kind == FindingKind::PaletteMiss) said << f.message;
            if (expected == 0) {
                EXPECT_TRUE(said.isEmpty());
                continue;
            }
            // Frame and glyph misses are summed in a single finding; two partial ones would fail
            // here.
            EXPECT_EQ(said, QStringList{grave::paletteMissFinding(0, 0, expected).message});
        }
    }
    // A red frame alone: the 6,368 pixels around the text area.
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    page.Clear(Color32(200, 0, 0));
    grave::renderPageText(lines, greyFont, page);
    // Rendering blackens the text area even where no glyph falls, so red is left only around it:
    // 49,152 - 6,368 = 42,784 pixels, or 224 x 191.
    EXPECT_EQ(grave::countPaletteMisses(page, greys()), 6368);
}

TEST(TextMarks, MarkEveryMissingCharacterTheCutPartAndLinesPastTheLast) {
    QStringList lines = {QStringLiteral("qAq Bq"), QStringLiteral("yAB")};
    for (int i = 0; i < 11; ++i) lines << QStringLiteral("B");
    lines << QStringLiteral("past");
    std::vector<Finding> findings;
    // One finding stands for every 'q' in the line: it names column 0, yet marks are expected at
    // 0, 2 and 5.
    findings.push_back({1, 0, QStringLiteral("no glyph"), FindingKind::MissingGlyph, 0, 1});
    findings.push_back({2, 0, QStringLiteral("cut"), FindingKind::LineCut, 1, 2});
    findings.push_back({14, 0, QStringLiteral("past"), FindingKind::LinePastLast});
    findings.push_back({0, 0, QStringLiteral("palette"), FindingKind::PaletteMiss});
    findings.push_back({40, 0, QStringLiteral("no such line"), FindingKind::LineCut, 0, 1});
    const std::vector<TextMark> expected = {
        {0, 0, 1, TextMarkKind::MissingGlyph}, {0, 2, 1, TextMarkKind::MissingGlyph},
        {0, 5, 1, TextMarkKind::MissingGlyph}, {1, 1, 2, TextMarkKind::Hidden},
        {13, 0, 4, TextMarkKind::PastLast},
    };
    EXPECT_EQ(grave::textMarks(findings, lines), expected);

    // The marks of the check's own findings, a surrogate pair included.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QStringList withPair = {QStringLiteral("A") + pair + QStringLiteral("B") + pair};
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    page.Clear(clBlack32);
    const std::vector<Finding> checked =
        grave::boxFindings(0, withPair, font(), page, greys()).lossesByLine;
    // A character missing twice in a line gives one finding. Nothing was rendered onto the page,
    // so it stays black and adds no palette finding.
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(grave::textMarks(checked, withPair),
              std::vector<TextMark>(
                  {{0, 1, 2, TextMarkKind::MissingGlyph}, {0, 4, 2, TextMarkKind::MissingGlyph}}));
}

// A conflict line a merge left is a finding of its own, marked whole, and
// nothing else is said about it (the font has no '<', '=' or '>').
TEST(BoxFindings, ConflictLineIsOneFindingMarkedWhole) {
    const QStringList lines = {QStringLiteral("AB"), QStringLiteral("<<<<<<< ours"),
                               QStringLiteral("Aq"), QStringLiteral("======="),
                               QStringLiteral("AB"), QStringLiteral(">>>>>>> theirs")};
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    page.Clear(clBlack32);
    grave::renderPageText(lines, font(), page);
    const grave::PageFindings found = grave::boxFindings(3, lines, font(), page, greys());
    std::vector<std::pair<int, FindingKind>> byLine;
    for (const Finding& f : found.lossesByLine)
        if (f.line > 0) byLine.emplace_back(f.line, f.kind);
    EXPECT_EQ(byLine, (std::vector<std::pair<int, FindingKind>>{{2, FindingKind::ConflictLine},
                                                                {3, FindingKind::MissingGlyph},
                                                                {4, FindingKind::ConflictLine},
                                                                {6, FindingKind::ConflictLine}}));
    EXPECT_EQ(grave::findingRowText(found.lossesByLine[0]),
              QStringLiteral("Line 2: conflict line \"<<<<<<< ours\" left by a merge: keep the "
                             "version wanted and remove the conflict lines"));
    std::vector<TextMark> conflictMarks;
    for (const TextMark& mark : grave::textMarks(found.lossesByLine, lines))
        if (mark.kind == TextMarkKind::Conflict) conflictMarks.push_back(mark);
    // Each mark starts at column 0 and spans the line: "<<<<<<< ours" is 7 + 1 + 4 = 12 long and
    // ">>>>>>> theirs" 7 + 1 + 6 = 14.
    EXPECT_EQ(conflictMarks, (std::vector<TextMark>{{1, 0, 12, TextMarkKind::Conflict},
                                                    {3, 0, 7, TextMarkKind::Conflict},
                                                    {5, 0, 14, TextMarkKind::Conflict}}));
}

TEST(SameFindings, ComparesEveryField) {
    const Finding a{3, 1, QStringLiteral("m"), FindingKind::LineCut, 2, 4};
    Finding b = a;
    EXPECT_TRUE(grave::sameFindings({a}, {b}));
    // The other fields are copied from a, so the column alone must make the two differ.
    b.column = 3;
    EXPECT_FALSE(grave::sameFindings({a}, {b}));
    EXPECT_FALSE(grave::sameFindings({a}, {}));
}

}  // namespace

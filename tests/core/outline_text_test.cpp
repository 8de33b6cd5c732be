/*
 * Compares the text drawing with FreeType itself and with its own parts. A reference glyph is
 * rendered straight through FreeType, and the fill, ink box and metrics of a drawn line must agree
 * with it pixel for pixel. Outlines are checked against growCoverage applied to the whole fill,
 * and growCoverage is checked by itself on images of a few pixels. Further tests draw the same
 * text from a used font and from a freshly opened one, so that kept glyphs cannot change the
 * result.
 */
#include "outline_text.h"

#include <ft2build.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include FT_FREETYPE_H

#include "error.h"
#include "test_fonts.h"

using grave::OutlineFont;
using grave::OutlineTextImage;

namespace {

// The same glyph rendered by FreeType directly, as the font itself says
// it looks: the reference the drawn line is compared with.
struct ReferenceGlyph {
    // left runs from the pen to the first column, top from the baseline up to the first row, as
    // FreeType gives them.
    int left = 0, top = 0, width = 0, rows = 0;
    long advance = 0;  // 26.6
    // Coverage from 0 to 255, row after row with no padding, so pixel (x, y) is at y * width + x.
    std::vector<uchar> pixels;
};

// Fails the test through EXPECT and not ASSERT, because ASSERT returns without a value and cannot
// stand in a function that returns one.
ReferenceGlyph renderReference(const QString& path, int pixelSize, char32_t codePoint) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, QFile::encodeName(path).constData(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // Hinting stays on, and bitmaps embedded in the font are refused, so the glyph comes from its
    // outline.
    FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    ReferenceGlyph glyph{face->glyph->bitmap_left, face->glyph->bitmap_top, int(bitmap.width),
                         int(bitmap.rows),         face->glyph->advance.x,  {}};
    // The rows in FreeType's buffer are pitch bytes apart, which can be more than the width. They
    // are copied out here because the buffer belongs to the face and goes with it below.
    for (unsigned y = 0; y < bitmap.rows; ++y)
        for (unsigned x = 0; x < bitmap.width; ++x)
            glyph.pixels.push_back(bitmap.buffer[y * bitmap.pitch + x]);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}

// Outside the picture the coverage is 0, so callers may look past an edge without checking first.
// The picture must have one byte a pixel.
int at(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
    return image.constScanLine(y)[x];
}

// Returns the message of the error that opening throws, or an empty string when the font opens.
QString errorOf(const QString& font, int size) {
    try {
        OutlineFont::open(font, size);
    } catch (const grave::Error& error) {
        return error.message();
    }
    return {};
}

}  // namespace

TEST(OutlineFont, OpensAFileAndAFamilyNameOfTheSameFont) {
    const OutlineFont byPath = OutlineFont::open(grave::test::dejaVuSansPath(), 16);
    EXPECT_EQ(byPath.familyName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(byPath.pixelSize(), 16);

    // Opening by name depends on the fonts installed on the machine, so DejaVu Sans and Liberation
    // Sans have to be there.
    const OutlineFont byName = OutlineFont::open(QStringLiteral("DejaVu Sans"), 16);
    EXPECT_EQ(byName.familyName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(byName.styleName(), QStringLiteral("Book"));
    EXPECT_EQ(byName.ascent(), byPath.ascent());

    // The part after the colon asks for a style of the family.
    const OutlineFont bold = OutlineFont::open(QStringLiteral("Liberation Sans:bold"), 16);
    EXPECT_EQ(bold.familyName(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(bold.styleName(), QStringLiteral("Bold"));
}

TEST(OutlineFont, RefusesWhatItCannotOpenNamingIt) {
    QTemporaryDir dir;
    const QString notAFont = dir.filePath(QStringLiteral("notes.ttf"));
    QFile file(notAFont);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, no font tables here\n");
    // Closing writes out what QFile still buffers; before that the file could be found empty.
    file.close();

    struct Case {
        QString font;
        int size;
        QString expected;
    };
    // One case for each way to fail: a family that is not installed, a path with no file, a file
    // that is no font, a good font with a size of 0, and no name at all.
    const Case cases[] = {
        {QStringLiteral("No Such Family Qwxz"), 16,
         QStringLiteral("Font \"No Such Family Qwxz\" not found")},
        {dir.filePath(QStringLiteral("missing.otf")), 16,
         QStringLiteral("Cannot find the font file")},
        {notAFont, 16, QStringLiteral("is no font file FreeType can read")},
        {grave::test::dejaVuSansPath(), 0, QStringLiteral("Font size 0 is out of range")},
        {QString(), 16, QStringLiteral("No font given")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(errorOf(c.font, c.size).contains(c.expected))
            << c.font.toStdString() << ": " << errorOf(c.font, c.size).toStdString();
}

TEST(OutlineFont, KnowsWhichCharactersItHas) {
    const OutlineFont font = OutlineFont::open(grave::test::dejaVuSansPath(), 16);
    EXPECT_TRUE(font.hasGlyph(U'A'));
    EXPECT_TRUE(font.hasGlyph(U'ą'));
    EXPECT_TRUE(font.hasGlyph(U'Ж'));
    EXPECT_FALSE(font.hasGlyph(U'\uE000'));  // private use
    EXPECT_FALSE(font.hasGlyph(U'中'));      // no CJK in DejaVu Sans
}

TEST(OutlineFont, MeasuresAsFreeTypeDoes) {
    const OutlineFont font = OutlineFont::open(grave::test::dejaVuSansPath(), 20);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, QFile::encodeName(grave::test::dejaVuSansPath()).constData(), 0,
                          &face),
              0);
    FT_Set_Pixel_Sizes(face, 0, 20);
    // FreeType gives these in 64ths of a pixel. Adding 63 before the shift rounds up, so 18.5
    // pixels, 1184, gives 1247 >> 6 = 19. The descender is negative below the baseline, hence the
    // minus sign.
    const int ascent = int((face->size->metrics.ascender + 63) >> 6);
    const int descent = int((-face->size->metrics.descender + 63) >> 6);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    EXPECT_EQ(font.ascent(), ascent);
    EXPECT_EQ(font.descent(), descent);
    EXPECT_EQ(font.lineHeight(), ascent + descent);
    EXPECT_GT(font.ascent(), 15);  // about 0.93 of the size in DejaVu Sans
    EXPECT_EQ(font.advance(QString()), 0);
    const ReferenceGlyph m = renderReference(grave::test::dejaVuSansPath(), 20, U'm');
    // An advance is rounded to the nearest pixel, by adding half of 64, while ascent and descent
    // are rounded up.
    EXPECT_EQ(font.advance(QStringLiteral("m")), int((m.advance + 32) >> 6));
    // A repeated letter adds the same whole advance each time, with no fraction building up along
    // the line.
    EXPECT_EQ(font.advance(QStringLiteral("mmm")), 3 * font.advance(QStringLiteral("m")));
    EXPECT_GT(font.advance(QStringLiteral("Hello there")), font.advance(QStringLiteral("Hello")));
}

TEST(OutlineFont, DrawsALetterAsFreeTypeRendersIt) {
    // A plain capital, a letter below the baseline, one with a mark attached and a wide round one
    // put the ink box in different places around the pen.
    for (const char32_t letter : {U'H', U'g', U'ą', U'@'}) {
        const OutlineFont font = OutlineFont::open(grave::test::liberationSansPath(), 18);
        const QString text = QString::fromUcs4(&letter, 1);
        const OutlineTextImage line = font.draw(text);
        const ReferenceGlyph glyph = renderReference(grave::test::liberationSansPath(), 18, letter);
        ASSERT_EQ(line.fill.format(), QImage::Format_Grayscale8);
        // No outline width was given, so there is no outline picture.
        EXPECT_TRUE(line.outline.isNull());
        // The line box is in the picture whole.
        EXPECT_GE(line.origin.y(), font.ascent());
        // The origin is the pen's start on the baseline. Ascent must fit above it, descent below
        // it and the advance to its right, even where the letter has no ink.
        EXPECT_GE(line.fill.height() - line.origin.y(), font.descent());
        EXPECT_GE(line.fill.width() - line.origin.x(), font.advance(text));

        const int left = line.origin.x() + glyph.left;
        // FreeType measures top upwards from the baseline while picture rows run downwards, so it
        // is subtracted.
        const int top = line.origin.y() - glyph.top;
        EXPECT_EQ(line.ink, QRect(left, top, glyph.width, glyph.rows)) << text.toStdString();
        int differing = 0;
        for (int y = 0; y < line.fill.height(); ++y)
            for (int x = 0; x < line.fill.width(); ++x) {
                // Moves the picture's pixel into the glyph's own bitmap; every pixel outside that
                // bitmap has to be 0.
                const int gx = x - left, gy = y - top;
                const bool inside = gx >= 0 && gy >= 0 && gx < glyph.width && gy < glyph.rows;
                const int expected = inside ? glyph.pixels[size_t(gy * glyph.width + gx)] : 0;
                // Counting the differences gives one failure for a letter instead of one for each
                // pixel.
                differing += at(line.fill, x, y) != expected;
            }
        EXPECT_EQ(differing, 0) << text.toStdString();
        // Anti-aliased: edges between ink and paper.
        bool partial = false;
        for (const uchar value : glyph.pixels) partial |= value > 0 && value < 255;
        EXPECT_TRUE(partial);
    }
}

TEST(OutlineFont, PlacesLettersOneAdvanceApart) {
    const OutlineFont font = OutlineFont::open(grave::test::dejaVuSansPath(), 16);
    const OutlineTextImage one = font.draw(QStringLiteral("l"));
    const OutlineTextImage two = font.draw(QStringLiteral("ll"));
    // The second l only shifts by one advance, so the ink grows by that much and no kerning comes
    // between the two.
    EXPECT_EQ(two.ink.width(), one.ink.width() + font.advance(QStringLiteral("l")));
    EXPECT_EQ(two.ink.top(), one.ink.top());
    EXPECT_EQ(two.ink.bottom(), one.ink.bottom());
}

TEST(OutlineFont, ALineWithoutInkHasNone) {
    const OutlineFont font = OutlineFont::open(grave::test::dejaVuSansPath(), 16);
    for (const QString& text : {QString(), QStringLiteral("   ")}) {
        const OutlineTextImage line = font.draw(text, 2);
        // Spaces move the pen but leave no ink, and asking for an outline does not change that.
        EXPECT_TRUE(line.ink.isEmpty());
        EXPECT_GE(line.fill.height(), font.lineHeight());
    }
    // Three spaces are as wide as their advance and the empty line is 1, so the difference is the
    // advance less 1: with 15 pixels of spaces it is 14.
    EXPECT_EQ(font.draw(QStringLiteral("   ")).fill.width() - font.draw(QString()).fill.width(),
              font.advance(QStringLiteral("   ")) - 1);  // an empty line is one pixel wide
}

TEST(OutlineFont, OutlineIsAWholePixelOutsideEveryEdgeFlatTopsIncluded) {
    const OutlineFont font = OutlineFont::open(grave::test::liberationSansPath(), 20);
    for (const int width : {1, 2}) {
        const OutlineTextImage line = font.draw(QStringLiteral("TEH"), width);
        ASSERT_EQ(line.outline.size(), line.fill.size());
        // growCoverage returns a picture larger by the width on all four sides. The copy cuts off
        // that border, which puts the result in the frame of the fill.
        EXPECT_EQ(line.outline, grave::growCoverage(line.fill, width)
                                    .copy(width, width, line.fill.width(), line.fill.height()));
        // The top row of the capitals is hinted onto whole pixels: each fully
        // covered pixel of it has `width` fully covered outline pixels above.
        const OutlineTextImage bare = font.draw(QStringLiteral("TEH"));
        // The outline needs room, so the outlined picture starts its letters width pixels further
        // down than the bare one.
        const int top = bare.ink.top() + width;  // the same row in the outlined picture
        int flat = 0;
        for (int x = 0; x < line.fill.width(); ++x) {
            // Partly covered pixels at the ends of a stroke would give a partly covered outline,
            // so only full ones are looked at.
            if (at(line.fill, x, top) != 255) continue;
            ++flat;
            for (int up = 1; up <= width; ++up) {
                EXPECT_EQ(at(line.outline, x, top - up), 255) << "x " << x << " up " << up;
                EXPECT_EQ(at(line.fill, x, top - up), 0);
            }
            // One pixel further up there is nothing, so the outline is not thicker than asked.
            EXPECT_EQ(at(line.outline, x, top - width - 1), 0);
        }
        // Shows that enough full pixels were found for the loop to have tested something.
        EXPECT_GT(flat, 20);
        // Grown on every side, by exactly the width.
        EXPECT_EQ(line.ink,
                  bare.ink.translated(width, width).adjusted(-width, -width, width, width));
        // Under the fill throughout: the fill decides where the letters are.
        for (int y = 0; y < line.fill.height(); ++y)
            for (int x = 0; x < line.fill.width(); ++x)
                ASSERT_GE(at(line.outline, x, y), at(line.fill, x, y));
    }
}

// Each letter's grown coverage comes from the cache; where letters share
// pixels their coverage adds up, and the outline must be the sum's, as if
// the whole line were grown at once.
TEST(OutlineFont, OutlineIsTheWholeLinesCoverageGrownWhereLettersMeet) {
    struct Case {
        QString font;
        int size;
        QString text;
    };
    // The texts and sizes bring letters close together or over each other: small type, slanted
    // pairs, underscores that meet, and combining marks.
    const Case cases[] = {
        {grave::test::dejaVuSansPath(), 14, QStringLiteral("Where were you last night?")},
        {grave::test::liberationSansPath(), 30, QStringLiteral("AVAWAY fffj")},
        {grave::test::dejaVuSansPath(), 9, QStringLiteral("mmm /// ___ www")},
        // A combining stroke drawn across the letter before it.
        {grave::test::dejaVuSansPath(), 20, QStringLiteral("o\u0336l\u0338")},
    };
    for (const Case& c : cases) {
        const OutlineFont font = OutlineFont::open(c.font, c.size);
        for (const int width : {1, 2, 3}) {
            const OutlineTextImage line = font.draw(c.text, width);
            ASSERT_EQ(line.outline.size(), line.fill.size());
            // Growing each letter and keeping the larger value would fall short where two half
            // covered pixels add up, so the expected outline is grown from the finished fill.
            EXPECT_EQ(line.outline, grave::growCoverage(line.fill, width)
                                        .copy(width, width, line.fill.width(), line.fill.height()))
                << c.text.toStdString() << " at " << c.size << ", outline " << width;
        }
    }
    // The last case does have pixels both letters cover: there the line's
    // coverage is more than either letter's.
    const OutlineFont font = OutlineFont::open(grave::test::dejaVuSansPath(), 20);
    const OutlineTextImage line = font.draw(QStringLiteral("o\u0336"));
    const OutlineTextImage letter = font.draw(QStringLiteral("o"));
    const OutlineTextImage stroke = font.draw(QStringLiteral("\u0336"));
    // The stroke's pen starts one advance of the o further on, although its ink reaches back over
    // the o.
    const int strokePen = font.advance(QStringLiteral("o"));
    int shared = 0;
    for (int y = 0; y < line.fill.height(); ++y)
        for (int x = 0; x < line.fill.width(); ++x) {
            // All three pictures have origins of their own, so a pixel is first expressed relative
            // to the pen and then looked up in each. Places outside a single letter's picture read
            // as 0.
            const QPoint pen = QPoint(x, y) - line.origin;
            const int a = at(letter.fill, pen.x() + letter.origin.x(), pen.y() + letter.origin.y());
            const int b = at(stroke.fill, pen.x() - strokePen + stroke.origin.x(),
                             pen.y() + stroke.origin.y());
            if (a && b) {
                ++shared;
                // Sums stop at full coverage: 100 and 200 give 255, not 300.
                EXPECT_EQ(at(line.fill, x, y), std::min(255, a + b));
            }
        }
    // Without shared pixels the comparison above would never have run.
    EXPECT_GT(shared, 0);
}

// Glyphs are rendered once and kept: a line drawn again, by the same font or
// a copy, is the line a freshly opened font draws, also after the cache has
// been filled past its bound and started over.
TEST(OutlineFont, DrawsFromItsCacheWhatItDrewFresh) {
    const QString text = QStringLiteral("Quiet, jumpy fox \u0105\u017c\u0436");
    const OutlineFont font = OutlineFont::open(grave::test::dejaVuSansPath(), 16);
    // QImage compares pixels, so two pictures in different memory can be equal; origin and ink are
    // compared as well, since they come from the same kept glyphs.
    const auto same = [](const OutlineTextImage& a, const OutlineTextImage& b) {
        return a.fill == b.fill && a.outline == b.outline && a.origin == b.origin && a.ink == b.ink;
    };
    for (const int width : {0, 1, 2}) {
        const OutlineTextImage first = font.draw(text, width);
        const OutlineTextImage second = font.draw(text, width);
        // A font opened here starts without anything drawn before, which makes it the standard for
        // the other two.
        const OutlineTextImage fresh =
            OutlineFont::open(grave::test::dejaVuSansPath(), 16).draw(text, width);
        EXPECT_TRUE(same(first, second)) << width;
        EXPECT_TRUE(same(first, fresh)) << width;
        EXPECT_EQ(font.advance(text), OutlineFont(font).advance(text));
    }
    // Every character DejaVu Sans has from U+0020 on: more glyphs than the
    // cache holds.
    QString many;
    // Every code point below 0x3000 fits into one UTF-16 unit, so the string's size is also the
    // number of characters.
    for (char32_t c = 0x20; c < 0x3000 && many.size() < 5000; ++c)
        if (font.hasGlyph(c) && !QChar::isSurrogate(c)) many += QChar(char16_t(c));
    // If the installed font had fewer characters, the test would no longer go past the bound, so
    // it stops here.
    ASSERT_GE(many.size(), 4100);
    // Two lines in a row make the font pass its bound between or within draws, after which the
    // first text has to come out unchanged.
    font.draw(many.left(3000), 1);
    font.draw(many.mid(3000), 1);
    EXPECT_TRUE(same(font.draw(text, 1),
                     OutlineFont::open(grave::test::dejaVuSansPath(), 16).draw(text, 1)));
}

TEST(GrowCoverage, GrowsByARoundPen) {
    QImage dot(1, 1, QImage::Format_Grayscale8);
    dot.fill(200);
    const QImage one = grave::growCoverage(dot, 1);
    ASSERT_EQ(one.size(), QSize(3, 3));
    // A width of 1 reaches the diagonal neighbours too, so the result is a full square.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(at(one, x, y), 200);

    const QImage two = grave::growCoverage(dot, 2);
    ASSERT_EQ(two.size(), QSize(5, 5));
    // The pen of width 2 includes a pixel 2 across and 1 down, but not the one 2 across and 2
    // down, so only the four corners stay empty.
    const char* const shape[] = {".###.", "#####", "#####", "#####", ".###."};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(two, x, y), shape[y][x] == '#' ? 200 : 0) << x << "," << y;

    // The larger coverage wins where pens overlap.
    QImage pair(3, 1, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, and the middle one is not set below.
    pair.fill(0);
    pair.scanLine(0)[0] = 100;
    pair.scanLine(0)[2] = 250;
    const QImage grown = grave::growCoverage(pair, 1);
    // In the grown picture everything lies one pixel further right and down. Column 2 is the old
    // middle, reached by both pens, so 250 wins; column 0 is reached only by the 100.
    EXPECT_EQ(at(grown, 2, 1), 250);
    EXPECT_EQ(at(grown, 0, 1), 100);
    EXPECT_EQ(at(grown, 4, 1), 250);
    // Growing by nothing returns the picture at its old size.
    EXPECT_EQ(grave::growCoverage(pair, 0), pair);
}

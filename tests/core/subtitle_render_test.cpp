#include "subtitle_render.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "error.h"
#include "outline_text.h"
#include "subtitle_text_file.h"
#include "test_fonts.h"
#include "test_support.h"

namespace {

TEST(SubtitleRender, BandHoldsTheFontsOwnDrawingOfTheLine) {
    const grave::OutlineFont font = grave::OutlineFont::open(grave::test::liberationSansPath(), 15);
    TBitmap32 strip(320, 40);
    strip.Clear(clBlack32);
    grave::SubtitleStyle style;
    style.outline = 0;
    const QString line = QStringLiteral("Quiet, jumpy fox");
    const grave::SubtitleRender render =
        grave::renderSubtitles(strip, {QStringLiteral("x"), line}, font, style);
    ASSERT_TRUE(render.fits);
    EXPECT_TRUE(render.findings.empty());
    EXPECT_EQ(render.bandHeight, 20);

    // The letters' coverage, white on black, is the band's red channel,
    // shifted to where the line was placed.
    const grave::OutlineTextImage drawn = font.draw(line);
    QRect ink;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 320; ++x)
            if (render.picture.Pixel(x, y) != clBlack32) ink |= QRect(x, y, 1, 1);
    ASSERT_EQ(ink.size(), drawn.ink.size());
    const QPoint shift = ink.topLeft() - drawn.ink.topLeft();
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 320; ++x) {
            const QPoint at = QPoint(x, y) - shift;
            const int expected =
                drawn.fill.rect().contains(at) ? drawn.fill.constScanLine(at.y())[at.x()] : 0;
            ASSERT_EQ(RedComponent(render.picture.Pixel(x, y)), expected) << x << "," << y;
        }
    // The line box (ascent and descent) is centred in the band.
    const int boxTop = shift.y() + drawn.origin.y() - font.ascent() - 20;
    EXPECT_EQ(boxTop, (20 - font.lineHeight()) / 2);
}

TEST(SubtitleRender, BackgroundIsTheStripsMostCommonColour) {
    TBitmap32 strip(320, 4);
    strip.Clear(Color32(10, 20, 30));
    for (int x = 0; x < 320; ++x) strip.SetPixel(x, 0, Color32(200, 0, 0));
    EXPECT_EQ(grave::mostCommonColour(strip), Color32(10, 20, 30));
    const grave::OutlineFont font = grave::OutlineFont::open(grave::test::dejaVuSansPath(), 10);
    const grave::SubtitleRender render = grave::renderSubtitles(strip, {QString()}, font, {});
    EXPECT_EQ(render.background, Color32(10, 20, 30));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(render.picture.Pixel(x, y), Color32(10, 20, 30));
}

TEST(SubtitleRender, ColoursParseAsRrggbb) {
    EXPECT_EQ(grave::parseRgbColour(QStringLiteral("FF8000")), Color32(255, 128, 0));
    EXPECT_EQ(grave::parseRgbColour(QStringLiteral("#00ff7f")), Color32(0, 255, 127));
    for (const char* bad : {"", "FFF", "FF80001", "GG0000", "+FFFFF", "-00001", "red"})
        EXPECT_FALSE(grave::parseRgbColour(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(grave::rgbColourText(Color32(255, 128, 0)), QStringLiteral("FF8000"));
}

TEST(SubtitleRender, LinesAreCleanUtf8) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\n\r\nthree", {"one", "", "three"}},
        {"\xef\xbb\xbftab\there\n", {"tab here"}},
        {"e\xcc\x81\n", {QStringLiteral("\u00e9")}},  // combining accent composed
        {"\n\n", {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grave::subtitleLines(c.bytes, QStringLiteral("S.txt")), c.lines)
            << c.bytes.constData();
    EXPECT_THROW(grave::subtitleLines("bad \xff byte", QStringLiteral("S.txt")), grave::Error);
}

}  // namespace

namespace {

TEST(SubtitleTextFile, MergesLineByLineTypedLinesWinning) {
    using grave::mergeSubtitleLines;
    const QStringList base{"a", "b", "c"};
    EXPECT_EQ(mergeSubtitleLines(base, {"A", "b", "c"}, {"a", "b", "C"}),
              (QStringList{"A", "b", "C"}));
    EXPECT_EQ(mergeSubtitleLines(base, {"A", "b", "c"}, {"X", "b", "c"}),
              (QStringList{"A", "b", "c"}));
    EXPECT_EQ(mergeSubtitleLines(base, base, {"a", "b", "c", "d"}),
              (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(mergeSubtitleLines(base, {"a", "b", "c", "d"}, base),
              (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(mergeSubtitleLines(base, base, {"a", "b"}), (QStringList{"a", "b"}));
}

TEST(SubtitleTextFile, SavesOnlyWhatChangedAndTakesOtherWritersLinesIn) {
    QTemporaryDir dir;
    const QString strip = dir.filePath(QStringLiteral("DEMO.RGB"));
    grave::SubtitleTextFile texts;
    texts.Open(grave::SubtitleTextFile::fileNameFor(strip));
    EXPECT_EQ(texts.FileName(), strip + QStringLiteral(".txt"));
    EXPECT_TRUE(texts.Lines().isEmpty());
    texts.Save();  // nothing typed: no file
    EXPECT_FALSE(QFile::exists(texts.FileName()));

    texts.Store({"one", "two"});
    EXPECT_TRUE(texts.Unsaved());
    texts.Save();
    EXPECT_FALSE(texts.Unsaved());
    EXPECT_EQ(grave::test::readBytes(texts.FileName()), QByteArray("one\ntwo\n"));

    grave::test::writeBytes(texts.FileName(), "one\nTWO\n");
    texts.Store({"ONE", "two"});
    texts.Save();
    EXPECT_EQ(texts.Lines(), (QStringList{"ONE", "TWO"}));
    EXPECT_EQ(grave::test::readBytes(texts.FileName()), QByteArray("ONE\nTWO\n"));
}

}  // namespace

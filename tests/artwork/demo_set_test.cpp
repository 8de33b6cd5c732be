// The demo set the build draws for Glyphane: the page archive, the bitmap
// font beside the program and the sample texts, read back as a newcomer's
// tools would read them.
#include "demo_set.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "bitmap32.h"
#include "bitmap_font.h"
#include "page_archive.h"
#include "page_renderer.h"
#include "page_text_store.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using namespace grave;
using grave::demo::kFontColors;
using grave::demo::kPagesLackingFontColor;
using grave::test::readBytes;

const QString kDemoDir = QStringLiteral(GRAVE_DEMO_DIR);
const QString kFontDir = QStringLiteral(GRAVE_DEMO_FONT_DIR);

QString archivePath() {
    return kDemoDir + QStringLiteral("/ZERAD.PIX");
}
QString textsPath() {
    return kDemoDir + QStringLiteral("/sample-texts.txt");
}

// Loaded once, on the first call, and shared read-only by the tests. If Load throws, the static
// stays uninitialised, so the exception reaches the calling test and the next call tries again.
const PageArchive& archive() {
    static const PageArchive a = PageArchive::Load(archivePath());
    return a;
}

struct LoadedFont {
    BitmapFont font;
    QStringList missing;
};
const LoadedFont& demoFont() {
    // The lambda lets one initialiser fill both members: the loader returns the font and writes
    // the missing files through its second argument.
    static const LoadedFont f = [] {
        LoadedFont loaded;
        loaded.font = loadBitmapFontFolder(kFontDir, loaded.missing);
        return loaded;
    }();
    return f;
}

const PageTexts& sampleTexts() {
    static const PageTexts t = [] {
        PageTexts texts;
        LoadText(texts, textsPath());
        return texts;
    }();
    return t;
}

quint16 paletteWord(const QByteArray& bytes, int page, int entry) {
    // Palette words take two bytes each, low byte first: bytes 1F 7C read as 0x7C1F.
    const qint64 at = PagePaletteOffset(page) + 2 * entry;
    // The quint8 casts come before the widening because char may be signed; a byte of 0x9F would
    // otherwise turn into a negative int and set every bit of the high byte.
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// The font's colour this page lacks, if it is one of the listed pages.
const demo::LackingPage* lacking(int page) {
    // Returns a pointer into the table itself, or null for an unlisted page. The first match wins,
    // so the tests take a listed page to lack exactly one colour.
    for (const demo::LackingPage& p : kPagesLackingFontColor)
        if (p.page == page) return &p;
    return nullptr;
}

TColor32 fontColor(int entry) {
    // Entries count from 1 because entry 0 is black, so entry 1 reads kFontColors[0]. An entry of
    // 0 must not be passed: it would wrap to a huge index.
    return DecodePsxColor(kFontColors[std::size_t(entry - 1)]);
}

// Palette index of every pixel of the page, as stored.
std::vector<int> pageIndices(const QByteArray& pixelBytes) {
    std::vector<int> indices;
    indices.reserve(std::size_t(kPagePixelCount));
    for (const char b : pixelBytes) {
        // A byte holds two pixels, the first in its low half: 0x52 gives index 2, then 5. The cast
        // keeps a signed char from yielding a negative index in the shift.
        indices.push_back(quint8(b) & 15);
        indices.push_back(quint8(b) >> 4);
    }
    return indices;
}

// The width the renderer gives a line: glyph widths, 7 for a space, the
// leading "*" and "+" not counted.
qint64 lineWidth(const QString& line, const BitmapFont& font) {
    // The markers are skipped in one order only, "*" before "+": "*+ab" loses both, while "+*ab"
    // loses the "+" and has its "*" measured as a character.
    qsizetype start = 0;
    if (line.startsWith(u'*')) ++start;
    if (line.mid(start).startsWith(u'+')) ++start;
    qint64 width = 0;
    for (qsizetype i = start; i < line.size(); ++i) {
        if (line[i] == u' ') {
            width += kSpaceAdvance;
            continue;
        }
        const int k = font.GlyphIndex(line[i].unicode());
        // GlyphIndex is negative for a character the font lacks, which then adds no width instead
        // of indexing outside the glyph list.
        if (k >= 0) width += font.Glyphs()[std::size_t(k)].Width();
    }
    return width;
}

bool isCyrillic(QChar c) {
    return c.unicode() >= 0x400 && c.unicode() <= 0x4FF;
}

// --- the archive ----------------------------------------------------------

TEST(DemoArchive, HasTheSizeOf92PagesAndLoads) {
    // The file is measured on disk before it is loaded, so a wrong size is reported even when Load
    // throws; the ASSERT then ends the test before Bytes() is asked for.
    EXPECT_EQ(QFileInfo(archivePath()).size(), kPageArchiveSize);
    ASSERT_NO_THROW(archive());
    EXPECT_EQ(archive().Bytes().size(), kPageArchiveSize);
}

TEST(DemoArchive, BlockTailsHoldNoZeroByte) {
    const QByteArray& bytes = archive().Bytes();
    // Two pages share a block and page 1 is the second page of block 0, so the byte after its last
    // row starts the tail. Counted from the start of the file, this is also the offset within any
    // block.
    const qint64 tailStart = PageRowOffset(1, kPageHeight - 1) + kPageRowBytes;
    // The loop relies on this start; with another tail length it would be testing bytes of some
    // other kind, so the test stops here.
    ASSERT_EQ(kPageBlockSize - tailStart, 1984);
    for (int block = 0; block < kPageCount / 2; ++block)
        for (qint64 i = tailStart; i < kPageBlockSize; ++i)
            ASSERT_NE(bytes[block * kPageBlockSize + i], 0) << "block " << block << " byte " << i;
}

TEST(DemoArchive, PaletteWordsHaveBit15ClearAndBlackFirst) {
    const QByteArray& bytes = archive().Bytes();
    for (int page = 0; page < kPageCount; ++page) {
        // The zero word decodes to black, the background of the glyphs, so black pixels of
        // rendered text can be written as index 0.
        EXPECT_EQ(paletteWord(bytes, page, 0), 0) << "page " << page;
        for (int entry = 0; entry < 16; ++entry)
            EXPECT_EQ(paletteWord(bytes, page, entry) & 0x8000, 0)
                << "page " << page << " entry " << entry;
    }
}

TEST(DemoArchive, FontColorsAreEntries1To4ExceptWhereAListedPageLacksOne) {
    const QByteArray& bytes = archive().Bytes();
    for (int page = 0; page < kPageCount; ++page) {
        const demo::LackingPage* lack = lacking(page);
        for (int entry = 1; entry <= 4; ++entry) {
            const quint16 word = paletteWord(bytes, page, entry);
            // A listed entry must really differ: if the font's colour were still there, DemoRender
            // would find no missing pixels on that page.
            if (lack && lack->entry == entry)
                EXPECT_NE(word, kFontColors[std::size_t(entry - 1)]) << "page " << page;
            else
                EXPECT_EQ(word, kFontColors[std::size_t(entry - 1)])
                    << "page " << page << " entry " << entry;
        }
    }
}

// The encoder takes the highest matching entry: the font's colours must map
// to 1-4 and black to 0, and a lacking page must have its missing colour
// nowhere else either.
TEST(DemoArchive, FontColorsMatchTheirOwnEntriesOnly) {
    for (int page = 0; page < kPageCount; ++page) {
        const PagePalette palette = archive().Palette(page);
        // With the highest match winning, 0 here also proves that no entry from 1 to 15 is a
        // second black.
        EXPECT_EQ(GetColorIndex(palette, 0, 0, 0), 0) << "page " << page;
        const demo::LackingPage* lack = lacking(page);
        int missing = 0;
        for (int entry = 1; entry <= 4; ++entry) {
            const TColor32 c = fontColor(entry);
            // The whole palette is searched, because a font colour repeated among entries 5 to 15
            // would let the encoder write the pixel there and hide the gap.
            const bool present = std::find(palette.begin(), palette.end(), c) != palette.end();
            if (!present) ++missing;
            if (lack && lack->entry == entry)
                EXPECT_FALSE(present) << "page " << page << " entry " << entry;
            else
                EXPECT_EQ(
                    GetColorIndex(palette, RedComponent(c), GreenComponent(c), BlueComponent(c)),
                    entry)
                    << "page " << page << " entry " << entry;
        }
        // Counted over all four colours, so an unlisted page lacks none and a listed one lacks its
        // own and no other.
        EXPECT_EQ(missing, lack ? 1 : 0) << "page " << page;
    }
}

TEST(DemoArchive, EveryPageWritesBackToTheSameBytes) {
    // Pages are decoded from the shared archive and encoded into a private copy, so the shared one
    // stays unchanged and no page is read after being rewritten.
    PageArchive copy = archive();
    for (int page = 0; page < kPageCount; ++page) {
        PagePalette palette;
        TBitmap32 image;
        archive().DecodePage(page, palette, image);
        EXPECT_EQ(copy.EncodePage(image, page, palette), 0) << "page " << page;
    }
    // Equal bytes need more than equal colours: a pixel stored with the lower of two identical
    // entries would come back as the higher one and fail here.
    EXPECT_TRUE(copy.Bytes() == archive().Bytes());
}

// The art is drawn in the page's own entries 5 to 15 and leaves the font's
// colours to the text, so a page lacking one is still drawn whole.
TEST(DemoArchive, PagesAreDrawnInTheirOwnColorsWithFrameAndContent) {
    for (int page = 0; page < kPageCount; ++page) {
        const std::vector<int> indices = pageIndices(archive().PixelBytes(page));
        std::array<int, 16> counts{};
        int leftBand = 0, rightBand = 0, textArea = 0;
        for (int i = 0; i < kPagePixelCount; ++i) {
            const int index = indices[std::size_t(i)];
            ++counts[std::size_t(index)];
            if (index == 0) continue;
            const int x = i % kPageWidth, y = i / kPageWidth;
            // Index 0 has been skipped, so these count drawn pixels only. A pixel between the
            // bands but above kTextAreaTop belongs to none of the three.
            if (x < kTextAreaLeft)
                ++leftBand;
            else if (x >= kTextAreaLeft + kTextAreaWidth)
                ++rightBand;
            else if (y >= kTextAreaTop)
                ++textArea;
        }
        for (int entry = 1; entry <= 4; ++entry)
            EXPECT_EQ(counts[std::size_t(entry)], 0) << "page " << page << " entry " << entry;
        // Counts the distinct entries in use among 5 to 15, not their pixels; at least 6 of those
        // 11 must appear.
        const int ownColors =
            int(std::count_if(counts.begin() + 5, counts.end(), [](int n) { return n > 0; }));
        EXPECT_GE(ownColors, 6) << "page " << page;
        // The limit is an eighth of a strip 16 pixels wide and as high as the page, enough to tell
        // a drawn frame from a few stray pixels.
        EXPECT_GT(leftBand, 16 * kPageHeight / 8) << "page " << page;
        EXPECT_GT(rightBand, 16 * kPageHeight / 8) << "page " << page;
        EXPECT_GT(textArea, kTextAreaWidth * kTextAreaHeight / 20) << "page " << page;
    }
}

TEST(DemoArchive, EveryTwoPagesDifferInAtLeastATenthOfTheirPixels) {
    // Each page is unpacked once up front, since it is compared with every other one: 92 pages
    // make 92 * 91 / 2 = 4186 pairs.
    std::vector<std::vector<int>> pages;
    for (int page = 0; page < kPageCount; ++page)
        pages.push_back(pageIndices(archive().PixelBytes(page)));
    for (int a = 0; a < kPageCount; ++a)
        for (int b = a + 1; b < kPageCount; ++b) {
            // Indices are compared, not colours, so two pages with the same drawing under
            // different palettes would count as equal.
            int differing = 0;
            for (int i = 0; i < kPagePixelCount; ++i)
                differing +=
                    pages[std::size_t(a)][std::size_t(i)] != pages[std::size_t(b)][std::size_t(i)];
            EXPECT_GE(differing, kPagePixelCount / 10) << "pages " << a << " and " << b;
        }
}

// --- the font ---------------------------------------------------------------

TEST(DemoFont, LoadsWithNoFileMissing) {
    // An empty table would let the loops over glyphs and keys pass without checking anything.
    EXPECT_GT(demoFont().font.FontPrefs().ItemsCount, 0);
    EXPECT_EQ(demoFont().missing, QStringList());
    // There is one glyph per table entry, and the two share their numbering:
    // GroupsAreNamedThroughBackslashFolders passes a result of GlyphIndex straight to GetValue.
    EXPECT_EQ(int(demoFont().font.Glyphs().size()), demoFont().font.FontPrefs().ItemsCount);
}

// The name becomes part of the test's name, so it is kept to letters, digits and underscores,
// which is all gtest accepts there.
struct CharacterRange {
    const char* name;
    std::vector<char16_t> characters;
};

// gtest finds this by argument-dependent lookup and prints the name in failures; without it a
// parameter is shown as raw bytes.
void PrintTo(const CharacterRange& r, std::ostream* os) {
    *os << r.name;
}

// Both ends are included. The loop counts in char16_t, so last must stay below 0xFFFF, or the
// counter wraps to 0 and never passes it. For example, span(0xC0, 0xFF, {0xD7, 0xF7}) gives 64 - 2
// = 62 characters.
std::vector<char16_t> span(char16_t first, char16_t last, std::vector<char16_t> except = {}) {
    std::vector<char16_t> out;
    for (char16_t c = first; c <= last; ++c)
        if (std::find(except.begin(), except.end(), c) == except.end()) out.push_back(c);
    return out;
}

class DemoFontCoverage : public ::testing::TestWithParam<CharacterRange> {};

TEST_P(DemoFontCoverage, EveryCharacterHasAnInkedGlyph15High) {
    const BitmapFont& font = demoFont().font;
    const TColor32 text = fontColor(1);
    for (const char16_t c : GetParam().characters) {
        const int k = font.GlyphIndex(c);
        ASSERT_GE(k, 0) << "U+" << std::hex << int(c);
        const TBitmap32& glyph = font.Glyphs()[std::size_t(k)];
        EXPECT_EQ(glyph.Height(), demo::kGlyphHeight) << "U+" << std::hex << int(c);
        EXPECT_GT(glyph.Width(), 0) << "U+" << std::hex << int(c);
        // A glyph of the right size may still be blank, so at least one pixel must have the first
        // font colour. Whole 32-bit values are compared, alpha included.
        EXPECT_NE(std::find(glyph.Bits(), glyph.Bits() + glyph.PixelCount(), text),
                  glyph.Bits() + glyph.PixelCount())
            << "U+" << std::hex << int(c) << " has no pixel in the text colour";
    }
}

// The two codes left out of the Latin-1 letters are the multiplication and division signs, which
// sit among them.
INSTANTIATE_TEST_SUITE_P(Ranges, DemoFontCoverage,
                         ::testing::Values(CharacterRange{"printable_ascii", span(0x21, 0x7E)},
                                           CharacterRange{"latin1_letters",
                                                          span(0xC0, 0xFF, {0xD7, 0xF7})},
                                           CharacterRange{"russian",
                                                          [] {
                                                              std::vector<char16_t> r =
                                                                  span(0x410, 0x44F);
                                                              // Ё and ё lie outside the run from А to я, at U+0401
                                                              // and U+0451, and bring its 64 letters to 66.
                                                              r.push_back(0x401);
                                                              r.push_back(0x451);
                                                              return r;
                                                          }()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoFont, GlyphPixelsAreBlackOrTheFontColors) {
    // The match is exact, alpha included. A shade in between could have no entry in a page's
    // palette and would then be counted as missing by the render.
    const QSet<TColor32> allowed = {clBlack32, fontColor(1), fontColor(2), fontColor(3),
                                    fontColor(4)};
    const BitmapFont& font = demoFont().font;
    for (std::size_t i = 0; i < font.Glyphs().size(); ++i) {
        const TBitmap32& glyph = font.Glyphs()[i];
        for (std::size_t p = 0; p < glyph.PixelCount(); ++p)
            ASSERT_TRUE(allowed.contains(glyph.Bits()[p]))
                << font.FontPrefs().GetValue(int(i)).toStdString() << " pixel " << p << " is "
                << std::hex << glyph.Bits()[p];
    }
}

// Each glyph file is named by its character's code point, so an escape read
// wrongly, or an entry lost, shows as a key naming another character's file.
TEST(DemoFont, EveryKeyNamesItsOwnCharactersFile) {
    const TQXPrefs& table = demoFont().font.FontPrefs();
    QSet<QString> keys;
    for (int i = 0; i < table.ItemsCount; ++i) {
        const QString key = table.GetKeyAt(i);
        // The comparison below reads key[0], so the key must be one UTF-16 unit; an escape left
        // undecoded, such as $CHAR61, would have 7.
        ASSERT_EQ(key.size(), 1) << "entry " << i << " key '" << key.toStdString() << "'";
        const QString value = table.GetValue(i);
        // Without a backslash lastIndexOf gives -1 and mid(0) keeps the whole value: 003D.bmp
        // stays as it is, while latin1\00E9.bmp becomes 00E9.bmp.
        const QString file = value.mid(value.lastIndexOf(u'\\') + 1);
        EXPECT_EQ(file, QString::asprintf("%04X.bmp", unsigned(key[0].unicode())))
            << "entry " << i << " '" << key.toStdString() << "'";
        keys.insert(key);
    }
    // A set drops repeats, so equal counts mean that no character is listed twice.
    EXPECT_EQ(keys.size(), table.ItemsCount);
    // The two keys the format cannot hold as they are.
    EXPECT_GE(demoFont().font.GlyphIndex(u'='), 0);
    EXPECT_GE(demoFont().font.GlyphIndex(u' '), 0);
}

TEST(DemoFont, GroupsAreNamedThroughBackslashFolders) {
    const TQXPrefs& table = demoFont().font.FontPrefs();
    const BitmapFont& font = demoFont().font;
    EXPECT_EQ(table.GetValue(font.GlyphIndex(u'é')), QStringLiteral("latin1\\00E9.bmp"));
    EXPECT_EQ(table.GetValue(font.GlyphIndex(u'Ж')), QStringLiteral("cyrillic\\0416.bmp"));
    for (char16_t c = 0x410; c <= 0x44F; ++c)
        EXPECT_TRUE(table.GetValue(font.GlyphIndex(c)).startsWith(QStringLiteral("cyrillic\\")))
            << "U+" << std::hex << int(c);
}

TEST(DemoFont, TableIsUtf8WithBomAndCrLfLines) {
    const QByteArray bytes = readBytes(kFontDir + QStringLiteral("/font.txt"));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Every line feed must belong to a CR LF pair; a bare one would raise only the first count.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    // One line break per entry, the last line included, leaves no room for headings or blank
    // lines.
    EXPECT_EQ(int(bytes.count("\r\n")), demoFont().font.FontPrefs().ItemsCount);
    // "=" separates key and value, so its own key is written by decimal code: 61 is 0x3D, hence
    // the file 003D.bmp. The leading CR LF pins it to the start of a line.
    EXPECT_TRUE(bytes.contains("\r\n$CHAR61 = 003D.bmp\r\n"));
    // There is no leading CR LF here, so the space may also be the first entry, straight after the
    // byte order mark.
    EXPECT_TRUE(bytes.contains("$CHAR32 = 0020.bmp\r\n"));
}

// --- the sample texts ---------------------------------------------------------

TEST(DemoTexts, FileIsInTheTextFileForm) {
    const QByteArray bytes = readBytes(textsPath());
    // The heading of page 0 follows the byte order mark with no line break between, which is why
    // the loop below starts at page 1.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF#0\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    // The line breaks on both sides make the match exact: without the closing one, #1 would also
    // be found in #10.
    for (int page = 1; page < kPageCount; ++page)
        EXPECT_TRUE(bytes.contains("\r\n#" + QByteArray::number(page) + "\r\n")) << "page " << page;
    ASSERT_NO_THROW(sampleTexts());
}

TEST(DemoTexts, ShowEveryKindOfLine) {
    bool centred = false, right = false, cyrillic = false, emptyInside = false, twelve = false;
    for (const QStringList& lines : sampleTexts()) {
        for (const QString& line : lines) {
            // The flags only gather evidence, so one line of each kind on any page is enough. A
            // line starting with "*+" counts as centred only.
            centred = centred || line.startsWith(u'*');
            right = right || line.startsWith(u'+');
            cyrillic = cyrillic || std::any_of(line.begin(), line.end(), isCyrillic);
        }
        // An empty line counts only with text directly above and below it. The signed bounds skip
        // the loop for pages of fewer than three lines.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            emptyInside = emptyInside || (lines[i].isEmpty() && !lines[i - 1].isEmpty() &&
                                          !lines[i + 1].isEmpty());
        // QString() compares equal to any empty string, so a page counts only when all its 12
        // lines hold text.
        twelve = twelve || (lines.size() == 12 && !lines.contains(QString()));
    }
    EXPECT_TRUE(centred);
    EXPECT_TRUE(right);
    EXPECT_TRUE(cyrillic);
    EXPECT_TRUE(emptyInside);
    EXPECT_TRUE(twelve);
}

// Without text such a page would never ask for the colour it lacks, and DemoRender's demand for a
// count above 0 could not be met.
TEST(DemoTexts, EveryPageLackingAFontColorHasText) {
    for (const demo::LackingPage& p : kPagesLackingFontColor)
        EXPECT_FALSE(sampleTexts()[std::size_t(p.page)].isEmpty()) << "page " << p.page;
}

TEST(DemoTexts, EveryCharacterHasAGlyph) {
    for (int page = 0; page < kPageCount; ++page)
        for (const QString& line : sampleTexts()[std::size_t(page)])
            for (const QChar c : line)
                EXPECT_TRUE(c == u' ' || demoFont().font.GlyphIndex(c.unicode()) >= 0)
                    << "page " << page << " U+" << std::hex << int(c.unicode());
}

// The longest line is the one the editor's text box wraps and runs off the
// page; every other line shows whole, and the 12 lines of the full page
// fill at least three quarters of the text area.
TEST(DemoTexts, LinesFitTheTextAreaButTheLongOne) {
    const BitmapFont& font = demoFont().font;
    // Picked by number of characters, not by pixels, and the first wins a tie. With no text at all
    // it stays empty, and the width check after the loop fails.
    QString longest;
    for (const QStringList& lines : sampleTexts())
        for (const QString& line : lines)
            if (line.size() > longest.size()) longest = line;
    EXPECT_GT(lineWidth(longest, font), kTextAreaWidth);
    for (int page = 0; page < kPageCount; ++page) {
        const QStringList& lines = sampleTexts()[std::size_t(page)];
        for (const QString& line : lines) {
            // The exception is matched by content, so a repeat of the long line on another page
            // would be passed over too.
            if (line == longest) continue;
            EXPECT_LE(lineWidth(line, font), kTextAreaWidth)
                << "page " << page << ": " << line.toStdString();
            if (lines.size() == 12) {
                EXPECT_GE(lineWidth(line, font), kTextAreaWidth * 3 / 4)
                    << "page " << page << ": " << line.toStdString();
            }
        }
    }
}

// --- gravetool render over the whole demo set ------------------------------------

struct RenderCase {
    const char* name;
    QStringList extraArgs;
    bool everyPage;  // every page is rendered, not only those with text
};

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

class DemoRender : public ::testing::TestWithParam<RenderCase> {};

// On a page lacking a font colour the count is exactly the rendered pixels
// of that colour; everywhere else nothing is missing.
TEST_P(DemoRender, ReportsMissingColorsOnlyOnTheListedPages) {
    QTemporaryDir dir;
    // The tool writes into the archive it is given, so it gets a copy and the built one stays as
    // the other tests expect it.
    const QString copy = dir.filePath(QStringLiteral("ZERAD.PIX"));
    ASSERT_TRUE(QFile::copy(archivePath(), copy));
    const test::RunResult r =
        test::runTool(QStringList{"render", "--font", kFontDir, "--texts", textsPath()} +
                      GetParam().extraArgs + QStringList{copy});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The findings printed before the write may name cut lines, but never a
    // character or a glyph file the font lacks.
    EXPECT_FALSE(r.err.contains(QStringLiteral("no glyph"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("not found"))) << r.err.toStdString();

    std::map<int, qint64> reported;
    // MultilineOption lets ^ and $ match at every line of the output. For the page only the number
    // after # is captured, because that one counts from 0 as the loop below does.
    static const QRegularExpression kLine(
        QStringLiteral(
            "^Page \\d+ \\(#(\\d+)\\): (\\d+) pixels with a colour not in the page's palette$"),
        QRegularExpression::MultilineOption);
    for (auto it = kLine.globalMatch(r.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        reported[m.captured(1).toInt()] = m.captured(2).toLongLong();
    }

    for (int page = 0; page < kPageCount; ++page) {
        const QStringList& lines = sampleTexts()[std::size_t(page)];
        const bool rendered = GetParam().everyPage || !lines.isEmpty();
        // Checked first because reported[page] below would insert a 0 for an absent page and so
        // agree with an expected 0. A rendered page must have its line even when nothing is
        // missing.
        ASSERT_EQ(reported.count(page), rendered ? 1u : 0u) << "page " << page;
        if (!rendered) continue;
        qint64 expected = 0;
        // The expected count comes from calling the renderer directly on a black page and counting
        // the pixels of the absent colour; on other pages it stays 0.
        if (const demo::LackingPage* lack = lacking(page)) {
            TBitmap32 image(kPageWidth, kPageHeight);
            image.Clear(clBlack32);
            renderPageText(lines, demoFont().font, image);
            expected =
                std::count(image.Bits(), image.Bits() + image.PixelCount(), fontColor(lack->entry));
            // Guards against an empty match: 0 reported and 0 expected would prove nothing about
            // the missing colour.
            EXPECT_GT(expected, 0) << "page " << page;
        }
        EXPECT_EQ(reported[page], expected) << "page " << page;
    }
    EXPECT_EQ(QFileInfo(copy).size(), kPageArchiveSize);
}

// The second case names all 92 pages, 0 to 91, so pages without text must be reported as well; the
// first leaves the choice to the tool.
INSTANTIATE_TEST_SUITE_P(Table, DemoRender,
                         ::testing::Values(RenderCase{"pages_with_text", {}, false},
                                           RenderCase{"every_page", {"--pages", "0-91"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- gravetool check and fit over the sample texts -----------------------------

struct CheckedPage {
    int page;
    const char* message;  // how the one finding on the page starts
};

// The findings "page N: message" of a check's output, in order.
std::vector<std::pair<int, QString>> findingsOf(const QString& out) {
    // A finding reads as file, line number, page and message. The open start also takes in a path
    // with a colon of its own, such as a drive letter. Lines of another form are passed over.
    static const QRegularExpression kFinding(
        QStringLiteral("^.*:\\d+: page \\d+ \\(#(\\d+)\\): (.*)$"),
        QRegularExpression::MultilineOption);
    std::vector<std::pair<int, QString>> found;
    for (auto it = kFinding.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.emplace_back(m.captured(1).toInt(), m.captured(2));
    }
    return found;
}

// The sample texts check clean but where a page is there to show a fault:
// the long line of page 1, which the editor's box wraps and the file keeps
// whole, and with the archive the pages whose palette lacks a font colour.
TEST(DemoCheck, FindsOnlyWhatThePagesAreThereToShow) {
    for (const bool withArchive : {false, true}) {
        SCOPED_TRACE(withArchive ? "with the archive" : "without the archive");
        QStringList args{"check", "--font", kFontDir, "--texts", textsPath()};
        if (withArchive) args << "--archive" << archivePath();
        const test::RunResult r = test::runTool(args);
        EXPECT_EQ(r.code, 1);
        // Findings are compared by position, so the tool must print the long line of page 1 first
        // and then the listed pages in the order of their table.
        std::vector<CheckedPage> expected = {{1, "line is "}};
        if (withArchive)
            for (const demo::LackingPage& p : kPagesLackingFontColor)
                expected.push_back({p.page, "pixels of the rendered page have a colour"});
        const auto found = findingsOf(r.out);
        // Equal sizes are required before the loop, which indexes both lists with the same i.
        ASSERT_EQ(found.size(), expected.size()) << r.out.toStdString();
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].first, expected[i].page) << r.out.toStdString();
            EXPECT_TRUE(found[i].second.contains(QString::fromUtf8(expected[i].message)))
                << r.out.toStdString();
        }
    }
}

TEST(DemoCheck, FitBreaksTheLongLineAndLeavesTheCheckClean) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("text.txt"));
    ASSERT_TRUE(QFile::copy(textsPath(), copy));
    // QFile::copy carries over the source's permissions, and fit rewrites the file it is given, so
    // a read-only source would otherwise make the run fail.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const test::RunResult fit = test::runTool({"fit", "--font", kFontDir, "--texts", copy});
    EXPECT_EQ(fit.code, 0) << fit.err.toStdString();
    const auto changes = findingsOf(fit.out);
    ASSERT_EQ(changes.size(), 1u) << fit.out.toStdString();
    EXPECT_EQ(changes[0].first, 1);
    EXPECT_TRUE(changes[0].second.startsWith(QStringLiteral("broken into ")))
        << fit.out.toStdString();

    PageTexts fitted;
    LoadText(fitted, copy);
    for (int page = 0; page < kPageCount; ++page) {
        if (page != 1) {
            EXPECT_EQ(fitted[std::size_t(page)], sampleTexts()[std::size_t(page)]);
        }
    }
    // Joining with spaces undoes the breaks: "one two" and "three" give "one two three" again, so
    // no word was lost, added or moved.
    EXPECT_EQ(fitted[1].join(u' '), sampleTexts()[1].join(u' '));
    EXPECT_LE(fitted[1].size(), kShownLineCount);
    // Run without --archive, so the pages lacking a font colour raise nothing and the broken line
    // was the only finding left to clear.
    const test::RunResult check = test::runTool({"check", "--font", kFontDir, "--texts", copy});
    EXPECT_EQ(check.out, "no findings\n");
    EXPECT_EQ(check.code, 0);
}

}  // namespace

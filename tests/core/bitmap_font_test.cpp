/*
 * Checks how a font folder becomes a BitmapFont: the table font/font.txt is read entry by entry,
 * and the picture an entry names is looked up in the same folder. The tests fill a QTemporaryDir,
 * call loadBitmapFont on the directory above font, then compare the collected messages, the glyph
 * list and the character lookups. An entry's position ties these together, since GlyphIndex
 * returns the index used in Glyphs(). A missing picture adds a message to the caller's list and
 * loading goes on, while a missing table or an unreadable picture throws.
 */
#include "bitmap_font.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "test_support.h"
#include "tiny_font.h"

namespace {

using grave::test::writeBytes;

TEST(BitmapFontTest, LoadsEveryGlyphInEntryOrderAndReportsTheMissingOne) {
    QTemporaryDir dir;
    grave::test::writeTinyFont(dir.path());
    QStringList missing;
    const grave::BitmapFont font = grave::loadBitmapFont(dir.path(), missing);
    EXPECT_EQ(missing, QStringList{QStringLiteral("File missing.bmp not found!")});
    const auto& shapes = grave::test::tinyFontShapes();
    ASSERT_EQ(font.FontPrefs().ItemsCount, int(shapes.size()) + 1);
    // The extra place belongs to the entry whose file is missing. It holds an empty glyph, so that
    // a position means the same entry in FontPrefs() and in Glyphs().
    ASSERT_EQ(font.Glyphs().size(), shapes.size() + 1);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(font.GlyphIndex(shapes[i].key), int(i));
        EXPECT_EQ(font.FontPrefs().GetKeyIndex(QString(QChar(shapes[i].key))), int(i));
        EXPECT_EQ(font.Glyphs()[i],
                  grave::test::tinyGlyph(shapes[i].key, shapes[i].width, shapes[i].height));
    }
    EXPECT_TRUE(font.Glyphs().back().Empty());
    EXPECT_EQ(font.GlyphIndex(u'e'), int(shapes.size()));
    // -1 means that no entry has this key, unlike 'e' above, which has an entry but an empty
    // glyph.
    EXPECT_EQ(font.GlyphIndex(u'Q'), -1);
}

struct TableCase {
    const char* name;
    QByteArray table;
    QStringList missing;
    int entries;
};

// GoogleTest picks up this overload and prints the case name in a failure instead of the raw bytes
// of the struct.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class FontTableTest : public ::testing::TestWithParam<TableCase> {};

// The folder holds a.bmp and sub/b.bmp.
TEST_P(FontTableTest, ReportsMissingFilesInEntryOrder) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("font/sub"));
    grave::test::tinyGlyph(u'a', 2, 2).SaveToFile(dir.filePath(QStringLiteral("font/a.bmp")));
    grave::test::tinyGlyph(u'b', 3, 2).SaveToFile(dir.filePath(QStringLiteral("font/sub/b.bmp")));
    writeBytes(dir.filePath(QStringLiteral("font/font.txt")), GetParam().table);
    QStringList missing;
    const grave::BitmapFont font = grave::loadBitmapFont(dir.path(), missing);
    EXPECT_EQ(missing, GetParam().missing);
    // Missing files count as entries too: three_missing_in_order expects 4 although a.bmp is the
    // one picture that loads.
    EXPECT_EQ(font.FontPrefs().ItemsCount, GetParam().entries);
    EXPECT_EQ(int(font.Glyphs().size()), GetParam().entries);
}

// Lines without an equals sign make no entry. An empty value still makes one, and its empty file
// name leaves two spaces in the message. In the last case the outer spaces go and $CHAR32 turns
// into a space, which gives "x y.bmp".
INSTANTIATE_TEST_SUITE_P(
    Table, FontTableTest,
    ::testing::Values(TableCase{"no_entries", "; nothing\r\n\r\nplain text\r\n", {}, 0},
                      TableCase{"empty_file", "", {}, 0},
                      TableCase{"empty_value_names_the_folder", "a =\r\n", {"File  not found!"}, 1},
                      TableCase{"three_missing_in_order",
                                "1 = one.bmp\n2 = a.bmp\n3 = two.bmp\n4 = three.bmp\n",
                                {"File one.bmp not found!", "File two.bmp not found!",
                                 "File three.bmp not found!"},
                                4},
                      TableCase{"backslash_is_a_folder", "b = sub\\b.bmp\n", {}, 1},
                      TableCase{"folder_is_not_a_glyph", "s = sub\n", {"File sub not found!"}, 1},
                      TableCase{"name_after_trim_and_escapes",
                                "q =  x$CHAR32y.bmp \n",
                                {"File x y.bmp not found!"},
                                1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapFontTest, SameKeyTwiceUsesTheLaterGlyphAndLongKeysAreNeverLookedUp) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("font"));
    grave::test::tinyGlyph(u'a', 2, 2).SaveToFile(dir.filePath(QStringLiteral("font/a.bmp")));
    grave::test::tinyGlyph(u'b', 3, 2).SaveToFile(dir.filePath(QStringLiteral("font/b.bmp")));
    // Three entries at positions 0, 1 and 2. Key k stands at 0 and 1 and resolves to 1; the
    // two-character key ab must not answer a lookup of a.
    writeBytes(dir.filePath(QStringLiteral("font/font.txt")), "k = a.bmp\nk = b.bmp\nab = a.bmp\n");
    QStringList missing;
    const grave::BitmapFont font = grave::loadBitmapFont(dir.path(), missing);
    EXPECT_TRUE(missing.isEmpty());
    ASSERT_EQ(font.Glyphs().size(), 3u);
    EXPECT_EQ(font.GlyphIndex(u'k'), 1);
    EXPECT_EQ(font.Glyphs()[2].Width(), 2);  // loaded all the same
    EXPECT_EQ(font.GlyphIndex(u'a'), -1);
}

// Characters below, between and above the table's keys, and the last code
// unit, are all without a glyph; so is every one in an empty font.
TEST(BitmapFontTest, CharactersWithoutAKeyHaveNoGlyph) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("font"));
    grave::test::tinyGlyph(u'a', 2, 2).SaveToFile(dir.filePath(QStringLiteral("font/a.bmp")));
    // The first three bytes are the UTF-8 byte order mark. If it stayed in the text it would
    // become part of the first key, and the lookup of U+0416 would fail.
    writeBytes(dir.filePath(QStringLiteral("font/font.txt")),
               "\xEF\xBB\xBF\xD0\x96 = a.bmp\nB = a.bmp\n");  // Cyrillic Zhe, then B
    QStringList missing;
    const grave::BitmapFont font = grave::loadBitmapFont(dir.path(), missing);
    // Indexes follow the order of the table, not of the character codes: U+0416 comes first here
    // although B has the lower code.
    EXPECT_EQ(font.GlyphIndex(u'\u0416'), 0);
    EXPECT_EQ(font.GlyphIndex(u'B'), 1);
    for (const char16_t c : {u'\0', u'A', u'\u0415', u'\u0417', u'\uFFFF'})
        EXPECT_EQ(font.GlyphIndex(c), -1) << int(c);
    const grave::BitmapFont empty;
    for (const char16_t c : {u'\0', u'B', u'\uFFFF'}) EXPECT_EQ(empty.GlyphIndex(c), -1) << int(c);
}

TEST(BitmapFontTest, TableWithAndWithoutMarkLoadTheSame) {
    QTemporaryDir a, b;
    for (QTemporaryDir* d : {&a, &b}) {
        QDir(d->path()).mkpath(QStringLiteral("font"));
        grave::test::tinyGlyph(u'a', 2, 2).SaveToFile(d->filePath(QStringLiteral("font/a.bmp")));
    }
    writeBytes(a.filePath(QStringLiteral("font/font.txt")), "\xEF\xBB\xBF\xD0\x96 = a.bmp\r\n");
    writeBytes(b.filePath(QStringLiteral("font/font.txt")), "\xD0\x96 = a.bmp\r\n");
    QStringList missing;
    const grave::BitmapFont fa = grave::loadBitmapFont(a.path(), missing);
    const grave::BitmapFont fb = grave::loadBitmapFont(b.path(), missing);
    EXPECT_EQ(fa.GlyphIndex(u'\u0416'), 0);
    EXPECT_EQ(fb.GlyphIndex(u'\u0416'), 0);
    EXPECT_EQ(fa.Glyphs(), fb.Glyphs());
}

TEST(BitmapFontTest, MissingTableIsReportedAsSuch) {
    QTemporaryDir dir;
    QStringList missing;
    EXPECT_THROW(grave::loadBitmapFont(dir.path(), missing), grave::FontTableMissing);
    // A folder named font.txt does not count.
    QDir(dir.path()).mkpath(QStringLiteral("font/font.txt"));
    // A try block instead of EXPECT_THROW, because the message has to be checked as well as the
    // type.
    try {
        grave::loadBitmapFont(dir.path(), missing);
        FAIL() << "loaded";
    } catch (const grave::FontTableMissing& e) {
        EXPECT_EQ(e.message(), QStringLiteral("font.txt is missing!"));
    }
}

// A picture that exists but cannot be decoded is an error, not a missing file, so it throws
// instead of adding to the list.
TEST(BitmapFontTest, UnreadableGlyphFileRaises) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("font"));
    writeBytes(dir.filePath(QStringLiteral("font/a.bmp")), "not a picture");
    writeBytes(dir.filePath(QStringLiteral("font/font.txt")), "a = a.bmp\n");
    QStringList missing;
    EXPECT_THROW(grave::loadBitmapFont(dir.path(), missing), grave::Error);
}

}  // namespace

#include "qxPrefs.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QTemporaryDir>

#include "error.h"
#include "test_support.h"

namespace {

using grave::test::readBytes;
using grave::test::writeBytes;

QString u16(const char16_t* s) {
    return QString::fromUtf16(s);
}

// --- escapes -------------------------------------------------------------

struct DecodeCase {
    const char* name;
    const char16_t* in;
    QString out;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeCharsTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCharsTest, DecodesAsTheDescendingPassesDo) {
    EXPECT_EQ(TQXPrefs::DecodeChars(u16(GetParam().in)), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeCharsTest,
    ::testing::Values(
        DecodeCase{"space", u"$CHAR32", QStringLiteral(" ")},
        DecodeCase{"equals", u"$CHAR61", QStringLiteral("=")},
        DecodeCase{"largest_first", u"$CHAR255", QString(QChar(0xFF))},
        DecodeCase{"digits_after_escape", u"$CHAR2555", QString(QChar(0xFF)) + u'5'},
        DecodeCase{"above_255", u"$CHAR300", QString(QChar(0x1E)) + u'0'},
        DecodeCase{"leading_zero", u"$CHAR065", QString(QChar(0)) + QStringLiteral("65")},
        DecodeCase{"zero", u"$CHAR0", QString(QChar(0))},
        DecodeCase{"lower_case_kept", u"$char65", QStringLiteral("$char65")},
        DecodeCase{"no_number", u"$CHAR", QStringLiteral("$CHAR")},
        DecodeCase{"several", u"a$CHAR65b$CHAR66", QStringLiteral("aAbB")},
        // "$CHAR36" gives "$", which with the text after it forms an escape
        // that the later pass 5 decodes.
        DecodeCase{"produced_escape", u"$CHAR36CHAR5", QString(QChar(5))},
        // The produced "$CHAR65" comes after pass 65 has run; pass 6 then
        // takes it.
        DecodeCase{"produced_after_its_pass", u"$CHAR36CHAR65", QString(QChar(6)) + u'5'},
        DecodeCase{"non_latin_kept", u"\u0416$CHAR33", u16(u"\u0416!")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- parsing ---------------------------------------------------------------

struct ParseCase {
    const char* name;
    const char16_t* line;
    bool entry;
    QString key, value;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTest, SplitsTrimsAndDecodes) {
    const ParseCase& c = GetParam();
    const TQXPrefs prefs(QStringList{u16(c.line)});
    ASSERT_EQ(prefs.ItemsCount, c.entry ? 1 : 0);
    if (!c.entry) return;
    EXPECT_EQ(prefs.GetKeyAt(0), c.key);
    EXPECT_EQ(prefs.GetValue(0), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseLineTest,
    ::testing::Values(ParseCase{"plain", u"a = b", true, "a", "b"},
                      ParseCase{"more_equals_go_to_value", u"a=b=c", true, "a", "b=c"},
                      ParseCase{"empty_key", u"= v", true, "", "v"},
                      ParseCase{"empty_value", u"k =", true, "k", ""},
                      ParseCase{"tabs_and_controls_trimmed", u"\t a\x01 =\x1f b \t", true, "a",
                                "b"},
                      ParseCase{"inner_blanks_kept", u" a b = c d ", true, "a b", "c d"},
                      ParseCase{"escaped_space_key", u"$CHAR32 = x", true, " ", "x"},
                      ParseCase{"escaped_equals_key", u"$CHAR61 = eq", true, "=", "eq"},
                      ParseCase{"escape_after_trim_in_value", u"s = $CHAR32", true, "s", " "},
                      ParseCase{"non_latin", u"\u0416 = zh.bmp", true, u16(u"\u0416"), "zh.bmp"},
                      ParseCase{"no_equals", u"comment", false, "", ""},
                      ParseCase{"empty_line", u"", false, "", ""},
                      ParseCase{"escaped_equals_does_not_split", u"a$CHAR61b", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QXPrefsTest, TableWithoutEntriesFindsNothing) {
    const TQXPrefs prefs(QStringList{"", "; comment", "   ", "no equals"});
    EXPECT_EQ(prefs.ItemsCount, 0);
    EXPECT_EQ(prefs.GetValue(QStringLiteral("a")), QString());
    EXPECT_EQ(prefs.GetKey(QStringLiteral("a")), QString());
    EXPECT_EQ(prefs.GetKeyIndex(QStringLiteral("")), -1);
    EXPECT_EQ(prefs.GetValue(0), QString());
}

TEST(QXPrefsTest, LastMatchWinsAndSetValueChangesEveryMatch) {
    TQXPrefs prefs(QStringList{"k = 1", "other = 2", "k = 2", "K = 9"});
    EXPECT_EQ(prefs.ItemsCount, 4);
    EXPECT_EQ(prefs.GetValue(QStringLiteral("k")), QStringLiteral("2"));
    EXPECT_EQ(prefs.GetKeyIndex(QStringLiteral("k")), 2);
    EXPECT_EQ(prefs.GetKeyIndex(QStringLiteral("K")), 3);
    EXPECT_EQ(prefs.GetKey(QStringLiteral("2")), QStringLiteral("k"));
    EXPECT_EQ(prefs.GetKey(QStringLiteral("9")), QStringLiteral("K"));
    prefs.SetValue(QStringLiteral("k"), QStringLiteral("3"));
    EXPECT_EQ(prefs.GetValue(0), QStringLiteral("3"));
    EXPECT_EQ(prefs.GetValue(1), QStringLiteral("2"));
    EXPECT_EQ(prefs.GetValue(2), QStringLiteral("3"));
    EXPECT_EQ(prefs.GetValue(3), QStringLiteral("9"));
    prefs.SetValue(QStringLiteral("absent"), QStringLiteral("x"));
    EXPECT_EQ(prefs.GetKeyIndex(QStringLiteral("absent")), -1);
}

TEST(QXPrefsTest, AddValueAppendsEvenForAnExistingKey) {
    TQXPrefs prefs(QStringList{"k = 1"});
    prefs.AddValue(QStringLiteral("k"), QStringLiteral("new"));
    EXPECT_EQ(prefs.GetValue(QStringLiteral("k")), QStringLiteral("new"));
    EXPECT_EQ(prefs.GetKeyIndex(QStringLiteral("k")), 1);
    EXPECT_EQ(prefs.GetValue(0), QStringLiteral("1"));
}

// --- numbers -----------------------------------------------------------------

enum class Kind { Int, Rect, Point, Color, Color32 };

struct NumberCase {
    const char* name;
    Kind kind;
    const char* value;  // nullptr: the key is absent
    bool valid;
    std::array<std::int64_t, 4> expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, ConvertsOrRaisesTheConversionError) {
    const NumberCase& c = GetParam();
    QStringList lines{"other = 1"};
    if (c.value) lines.append(QStringLiteral("key = ") + QString::fromUtf8(c.value));
    const TQXPrefs prefs(lines);
    const QString key = QStringLiteral("key");
    auto run = [&]() -> std::array<std::int64_t, 4> {
        switch (c.kind) {
            case Kind::Int:
                return {prefs.GetValueInt(key), 0, 0, 0};
            case Kind::Rect: {
                const TRect r = prefs.GetValueRect(key);
                return {r.Left, r.Top, r.Right, r.Bottom};
            }
            case Kind::Point: {
                const TPoint p = prefs.GetValuePoint(key);
                return {p.X, p.Y, 0, 0};
            }
            case Kind::Color:
                return {prefs.GetValueColor(key), 0, 0, 0};
            case Kind::Color32:
                return {prefs.GetValueColor32(key), 0, 0, 0};
        }
        return {};
    };
    if (c.valid) {
        EXPECT_EQ(run(), c.expected);
    } else {
        try {
            run();
            FAIL() << "accepted";
        } catch (const grave::Error& e) {
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("' is not a valid integer value")))
                << e.message().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberTest,
    ::testing::Values(
        NumberCase{"int_hex", Kind::Int, "$1F", true, {31}},
        NumberCase{"int_negative", Kind::Int, "-12", true, {-12}},
        NumberCase{"int_absent_key", Kind::Int, nullptr, false, {}},
        NumberCase{"int_text", Kind::Int, "twelve", false, {}},
        NumberCase{"rect_two", Kind::Rect, "1, 2", true, {1, 2, 0, 0}},
        NumberCase{"rect_four", Kind::Rect, "1,2,3,4", true, {1, 2, 3, 4}},
        NumberCase{"rect_one", Kind::Rect, "7", true, {7, 0, 0, 0}},
        NumberCase{"rect_blanks", Kind::Rect, " 1 ,\t2 , 3 ,4", true, {1, 2, 3, 4}},
        NumberCase{"rect_five_keeps_four", Kind::Rect, "1,2,3,4,5", true, {1, 2, 3, 4}},
        NumberCase{"rect_empty_item", Kind::Rect, "1,,3", false, {}},
        NumberCase{"rect_trailing_comma", Kind::Rect, "1,2,", false, {}},
        NumberCase{"rect_absent_key", Kind::Rect, nullptr, false, {}},
        NumberCase{"point", Kind::Point, " 5 , 6 ", true, {5, 6}},
        NumberCase{"point_one_number", Kind::Point, "5", false, {}},
        NumberCase{"point_three_numbers", Kind::Point, "1,2,3", false, {}},
        NumberCase{"color_word", Kind::Color, "16, 32, 48", true, {0x00302010}},
        NumberCase{"color_low_bytes", Kind::Color, "300, -1, 0", true, {0x0000FF2C}},
        NumberCase{"color_one_number", Kind::Color, "255", true, {0x000000FF}},
        NumberCase{"color32", Kind::Color32, "16, 32, 48", true, {0xFF102030}},
        NumberCase{"color32_low_bytes", Kind::Color32, "300, -1, 0", true, {0xFF2CFF00}},
        NumberCase{"color32_bad", Kind::Color32, "1,x,3", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- files -------------------------------------------------------------------

struct ReadCase {
    const char* name;
    QByteArray bytes;
    bool utf8;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFileTest : public ::testing::TestWithParam<ReadCase> {};

// Every form holds the same two entries: "a" -> "1" and "Ж" -> "zh.bmp".
TEST_P(ReadFileTest, ReadsTheSameEntries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.txt"));
    writeBytes(path, GetParam().bytes);
    const TQXPrefs prefs(path, GetParam().utf8);
    EXPECT_EQ(prefs.UseUTF8, GetParam().utf8);
    ASSERT_EQ(prefs.ItemsCount, 2);
    EXPECT_EQ(prefs.GetValue(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(prefs.GetValue(u16(u"\u0416")), QStringLiteral("zh.bmp"));
}

QByteArray utf16(const char16_t* text, bool bigEndian) {
    QByteArray bytes;
    for (const char16_t* p = text; *p; ++p) {
        const char hi = char(*p >> 8), lo = char(*p & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFileTest,
    ::testing::Values(ReadCase{"utf8_with_bom",
                               "\xEF\xBB\xBF"
                               "a = 1\r\n\xD0\x96 = zh.bmp\r\n",
                               true},
                      ReadCase{"utf8_without_bom", "a = 1\r\n\xD0\x96 = zh.bmp\r\n", true},
                      ReadCase{"utf8_lone_lf_and_cr", "a = 1\n\r\xD0\x96 = zh.bmp", true},
                      ReadCase{"automatic_utf8_bom",
                               "\xEF\xBB\xBF"
                               "a = 1\r\n\xD0\x96 = zh.bmp\r\n",
                               false},
                      ReadCase{"automatic_utf16le_bom",
                               "\xFF\xFE" + utf16(u"a = 1\r\n\u0416 = zh.bmp\r\n", false), false},
                      ReadCase{"automatic_utf16be_bom",
                               "\xFE\xFF" + utf16(u"a = 1\r\n\u0416 = zh.bmp\r\n", true), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QXPrefsFileTest, AutomaticModeWithoutMarkUsesTheLocaleEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.txt"));
    const QString text = u16(u"\u00E9 = caf\u00E9\r\n");
    writeBytes(path, QStringEncoder(QStringEncoder::System).encode(text));
    const TQXPrefs prefs(path, false);
    EXPECT_EQ(prefs.GetValue(u16(u"\u00E9")), u16(u"caf\u00E9"));
}

TEST(QXPrefsFileTest, BadUtf8RaisesInUtf8Mode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    writeBytes(path, "a = \xC3\r\n");
    EXPECT_THROW(TQXPrefs(path, true), grave::Error);
}

TEST(QXPrefsFileTest, SavesUtf8WithMarkAndCrLfAfterEveryLine) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.txt"));
    writeBytes(in, "; comment\n$CHAR61 = eq\n\xD0\x96=zh.bmp\nk = a=b");
    TQXPrefs prefs(in, true);
    prefs.AddValue(QStringLiteral("new"), QStringLiteral("v"));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    prefs.SavePrefs(out);
    EXPECT_EQ(readBytes(out), QByteArray("\xEF\xBB\xBF"
                                         "= = eq\r\n"
                                         "\xD0\x96 = zh.bmp\r\n"
                                         "k = a=b\r\n"
                                         "new = v\r\n"));
    // A key holding "=" does not survive the round trip.
    const TQXPrefs back(out, true);
    EXPECT_EQ(back.GetKeyAt(0), QString());
    EXPECT_EQ(back.GetValue(0), QStringLiteral("= eq"));
}

TEST(QXPrefsFileTest, ListTableSavesInTheLocaleEncodingWithoutMark) {
    QTemporaryDir dir;
    const TQXPrefs prefs(QStringList{u16(u"caf\u00E9 = 1"), "b=2"});
    EXPECT_FALSE(prefs.UseUTF8);
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    prefs.SavePrefs(out);
    const QByteArray expected =
        QStringEncoder(QStringEncoder::System).encode(u16(u"caf\u00E9 = 1\r\nb = 2\r\n"));
    EXPECT_EQ(readBytes(out), expected);
}

}  // namespace

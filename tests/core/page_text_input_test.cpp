#include "page_text_input.h"

#include <gtest/gtest.h>

#include "page_text_scan.h"
#include "page_text_store.h"

namespace {

struct CleanCase {
    const char* name;
    QString in, out;
};

void PrintTo(const CleanCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanPageTextTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanPageTextTest, GivesTheTextAsThePageHoldsIt) {
    EXPECT_EQ(grave::cleanPageText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanPageTextTest,
    ::testing::Values(
        CleanCase{"plain_text_unchanged", "Ab *+ c#d", "Ab *+ c#d"}, CleanCase{"empty", "", ""},
        CleanCase{"line_feeds_stay", "a\nb\n", "a\nb\n"},
        CleanCase{"decomposed_letter_composed", QStringLiteral("Caf") + QChar(u'e') + QChar(0x301),
                  QStringLiteral("Caf\u00E9")},
        CleanCase{"cyrillic_short_i_composed", QString(QChar(0x0438)) + QChar(0x0306),
                  QString(QChar(0x0439))},
        CleanCase{"precomposed_stays", QStringLiteral("\u00E9\u0416"),
                  QStringLiteral("\u00E9\u0416")},
        CleanCase{"lone_mark_stays", QString(QChar(0x301)), QString(QChar(0x301))},
        CleanCase{"c0_controls_dropped",
                  QStringLiteral("a\x01"
                                 "b\x1B"
                                 "c\r\x7F"),
                  "abc"},
        CleanCase{"nul_dropped", QString(QChar(0)) + "a", "a"},
        CleanCase{"c1_controls_dropped", QString("a") + QChar(0x80) + QChar(0x9F) + "b", "ab"},
        CleanCase{"tab_is_a_space", "a\tb\t", "a b "},
        CleanCase{"bidi_controls_dropped",
                  QString("a") + QChar(0x202E) + "b" + QChar(0x200E) + QChar(0x200F) +
                      QChar(0x202A) + QChar(0x2066) + QChar(0x2069) + QChar(0x061C) + "c",
                  "abc"},
        CleanCase{"other_format_characters_stay", QString("a") + QChar(0x200D) + "b",
                  QString("a") + QChar(0x200D) + "b"},
        CleanCase{"dropped_between_letter_and_mark", QString("e") + QChar(0x202E) + QChar(0x301),
                  QStringLiteral("\u00E9")},
        CleanCase{"surrogate_pair_stays", QStringLiteral("\U0001F600"),
                  QStringLiteral("\U0001F600")}),
    [](const auto& info) { return std::string(info.param.name); });

// The text file is read as the box takes text in, before its headers are
// told from its lines.
TEST(CleanPageTextTest, TheTextFileIsReadTheSameWay) {
    const QByteArray file =
        "\xEF\xBB\xBF#0\r\n"
        "e\xCC\x81\x01 \xE2\x80\xAE"
        "A\r\n"
        "\x1B#2\r\n"
        "B\tC\r\n";
    const grave::PageTexts texts = grave::decodeTextFile(file);
    EXPECT_EQ(texts[0], QStringList{QStringLiteral("\u00E9 A")});
    EXPECT_EQ(texts[2], QStringList{QStringLiteral("B C")});
    const grave::ScannedTexts scanned = grave::scanTextFile(file);
    EXPECT_TRUE(scanned.faults.empty());
    EXPECT_EQ(scanned.headerLines[2], 3);
    EXPECT_EQ(scanned.pageText(0), texts[0]);
}

}  // namespace

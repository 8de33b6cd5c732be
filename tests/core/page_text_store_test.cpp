#include "page_text_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "error.h"
#include "test_support.h"

namespace {

using grave::PageTexts;
using grave::test::readBytes;
using grave::test::writeBytes;

QByteArray headers(int from, int to) {
    QByteArray bytes;
    for (int p = from; p <= to; ++p) bytes += "#" + QByteArray::number(p) + "\r\n";
    return bytes;
}

TEST(PageTextStoreTest, AllPagesEmptyIsTheMarkAndNinetyTwoHeaders) {
    EXPECT_EQ(grave::encodeTextFile(PageTexts{}), "\xEF\xBB\xBF" + headers(0, 91));
}

TEST(PageTextStoreTest, WritesEachPageUnderItsHeader) {
    PageTexts texts;
    texts[1] = QStringList{QStringLiteral("first"), QString(), QString::fromUtf16(u"\u0416\u00E9")};
    texts[91] = QStringList{QStringLiteral("*end")};
    EXPECT_EQ(grave::encodeTextFile(texts), "\xEF\xBB\xBF" + headers(0, 1) +
                                                "first\r\n\r\n\xD0\x96\xC3\xA9\r\n" +
                                                headers(2, 91) + "*end\r\n");
}

TEST(PageTextStoreTest, SaveThenLoadGivesTheSameStore) {
    PageTexts texts;
    texts[0] = QStringList{QString(), QString(), QStringLiteral("after two empty lines")};
    texts[5] = QStringList{QString::fromUtf16(u"\u041F\u0440\u0438\u0432\u0435\u0442"),
                           QString::fromUtf16(u"\u65E5\u672C\u8A9E \U0001F600"),
                           QStringLiteral("+right"), QStringLiteral("  blanks  ")};
    texts[6] = QStringList{QString()};
    texts[91] = QStringList{QStringLiteral("last"), QString()};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    grave::SaveText(texts, path);
    PageTexts back;
    back[3] = QStringList{QStringLiteral("replaced")};
    grave::LoadText(back, path);
    EXPECT_EQ(back, texts);
    EXPECT_EQ(readBytes(path), grave::encodeTextFile(texts));
}

struct ReadCase {
    const char* name;
    QByteArray bytes;
    std::map<int, QStringList> pages;  // every other page empty
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTextFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextFileTest, ReadsThePages) {
    PageTexts expected;
    for (const auto& [page, lines] : GetParam().pages) expected[std::size_t(page)] = lines;
    EXPECT_EQ(grave::decodeTextFile(GetParam().bytes), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadTextFileTest,
    ::testing::Values(
        ReadCase{"empty_file", "", {}}, ReadCase{"mark_only", "\xEF\xBB\xBF", {}},
        ReadCase{"no_mark_lf_only", "#0\nA\n\nB\n#2\nC\n", {{0, {"A", "", "B"}}, {2, {"C"}}}},
        ReadCase{"lone_cr", "#0\rA\r\rB", {{0, {"A", "", "B"}}}},
        ReadCase{"mixed_breaks", "#0\r\nA\n\r\nB\r\r\n", {{0, {"A", "", "B", ""}}}},
        ReadCase{
            "descending_headers", "#3\r\nthree\r\n#1\r\none\r\n", {{3, {"three"}}, {1, {"one"}}}},
        ReadCase{"repeated_header_appends", "#1\na\n#2\nb\n#1\nc\n", {{1, {"a", "c"}}, {2, {"b"}}}},
        ReadCase{"lines_before_first_header_dropped", "lost\n\n#0\nkept\n", {{0, {"kept"}}}},
        ReadCase{
            "minus_one_drops_until_next_header", "#0\na\n#-1\nlost\n#0\nb\n", {{0, {"a", "b"}}}},
        ReadCase{"leading_zeros_and_hex",
                 "#007\nseven\n#$A\nten\n#+0x0B\neleven\n",
                 {{7, {"seven"}}, {10, {"ten"}}, {11, {"eleven"}}}},
        ReadCase{"blank_before_number", "# 4\nfour\n", {{4, {"four"}}}},
        // Control characters are dropped as the text box drops them.
        ReadCase{"nul_is_dropped", QByteArray("#0\na\0b\n", 7), {{0, {"ab"}}}},
        ReadCase{"second_mark_is_text", "\xEF\xBB\xBF\xEF\xBB\xBF#0\nx\n#1\ny\n", {{1, {"y"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    QByteArray bytes;
    QString message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultyTextFileTest : public ::testing::TestWithParam<FaultCase> {};

// The faulty header stands after good pages, so a half-done load would show.
TEST_P(FaultyTextFileTest, LeavesTheStoreExactlyAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    writeBytes(path, GetParam().bytes);
    PageTexts texts;
    texts[0] = QStringList{QStringLiteral("keep me")};
    texts[1] = QStringList{QStringLiteral("and me"), QString()};
    const PageTexts before = texts;
    try {
        grave::LoadText(texts, path);
        FAIL() << "loaded";
    } catch (const grave::Error& e) {
        EXPECT_EQ(e.message(), QString(GetParam().message).replace("FILE", path));
    }
    EXPECT_EQ(texts, before);
}

const QString kNoMapping = QStringLiteral(
    "No mapping for the Unicode character exists in the target multi-byte code page");

INSTANTIATE_TEST_SUITE_P(
    Table, FaultyTextFileTest,
    ::testing::Values(
        FaultCase{"invalid_utf8", "#0\r\nnew\r\n#1\r\n\xFF\r\n", "\"FILE\", line 4: " + kNoMapping},
        FaultCase{"truncated_utf8_at_end", "#0\r\nnew\r\n\xD0", "\"FILE\", line 3: " + kNoMapping},
        FaultCase{"encoded_surrogate", "#0\r\n\xED\xA0\x80\r\n", "\"FILE\", line 2: " + kNoMapping},
        FaultCase{"overlong", "#0\r\n\xC0\xAF\r\n", "\"FILE\", line 2: " + kNoMapping},
        FaultCase{"empty_header", "#0\r\nnew\r\n#\r\nx\r\n", "'' is not a valid integer value"},
        FaultCase{"trailing_blank", "#0\r\nnew\r\n#1 \r\n", "'1 ' is not a valid integer value"},
        FaultCase{"title_after_number", "#0\r\nnew\r\n#2 Intro\r\n",
                  "'2 Intro' is not a valid integer value"},
        FaultCase{"too_big_for_32_bits", "#0\r\nnew\r\n#4294967296\r\n",
                  "'4294967296' is not a valid integer value"},
        FaultCase{"page_92", "#0\r\nnew\r\n#92\r\nx\r\n",
                  "The page header \"#92\" names no page: pages run from 0 to 91"},
        FaultCase{"page_minus_2", "#0\r\nnew\r\n#-2\r\nx\r\n",
                  "The page header \"#-2\" names no page: pages run from 0 to 91"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

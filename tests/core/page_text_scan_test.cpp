// The page text file is read by one scanner: strictly for the load, which
// stops at the first fault, and leniently for the check, which lists them
// all. On every file the two give the same verdict.
#include "page_text_scan.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "error.h"
#include "page_check.h"
#include "page_text_store.h"
#include "test_support.h"

namespace {

using grave::PageTexts;

struct VerdictCase {
    const char* name;
    QByteArray bytes;
    QString refusal;  // the load's message, "FILE" for the path; empty: the file loads
    int faultLine;    // the line the check names first
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ScanVerdictTest, LoadAndCheckAgree) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.txt"));
    grave::test::writeBytes(path, GetParam().bytes);
    PageTexts texts;
    texts[3] = QStringList{QStringLiteral("typed before")};
    const PageTexts before = texts;
    QString refusal;
    try {
        grave::LoadText(texts, path);
    } catch (const grave::Error& e) {
        refusal = e.message();
    }
    EXPECT_EQ(refusal, QString(GetParam().refusal).replace("FILE", path));

    const grave::ScannedTexts lenient = grave::scanTextFile(GetParam().bytes);
    if (refusal.isEmpty()) {
        EXPECT_TRUE(lenient.faults.empty());
        for (int page = 0; page < grave::kPageCount; ++page)
            EXPECT_EQ(lenient.pageText(page), texts[std::size_t(page)]) << "page " << page;
        return;
    }
    EXPECT_EQ(texts, before);
    ASSERT_FALSE(lenient.faults.empty());
    EXPECT_EQ(grave::loadFaultMessage(lenient.faults.front(), path), refusal);
    EXPECT_EQ(grave::faultFinding(lenient.faults.front()).line, GetParam().faultLine);
}

const QString kNoMapping = QStringLiteral(
    "No mapping for the Unicode character exists in the target multi-byte code page");
const QString kNoHeader =
    QStringLiteral("\"FILE\" holds no page header line (#0 to #91): it is not a page text file");

INSTANTIATE_TEST_SUITE_P(
    Table, ScanVerdictTest,
    ::testing::Values(
        VerdictCase{"good", "\xEF\xBB\xBF#0\r\nA\r\n#2\r\nB\r\n\r\n", {}, 0},
        VerdictCase{"lines_before_the_first_header_ignored", "intro\r\n\r\n#1\r\nB\r\n", {}, 0},
        VerdictCase{"only_no_page_headers", "#-1\nA\n", {}, 0}, VerdictCase{"empty", "", {}, 0},
        VerdictCase{"mark_only", "\xEF\xBB\xBF", {}, 0},
        VerdictCase{"headerless", "A\r\nB\r\n", kNoHeader, 1},
        VerdictCase{"headerless_after_a_mark", "\xEF\xBB\xBFjust a note\r\n", kNoHeader, 1},
        VerdictCase{"invalid_utf8_at_line_3", "#0\nA\n\xFF\n#1\n",
                    "\"FILE\", line 3: " + kNoMapping, 3},
        VerdictCase{"invalid_utf8_before_any_header", "ok\n\xC3\nA\n",
                    "\"FILE\", line 2: " + kNoMapping, 2},
        VerdictCase{"bad_header_number", "#0\nA\n#1x\nB\n", "'1x' is not a valid integer value", 3},
        VerdictCase{"header_out_of_range", "#0\nA\n#92\nB\n",
                    "The page header \"#92\" names no page: pages run from 0 to 91", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanTextFileTest, KeepsWhereEachLineStandsInTheBytes) {
    const QByteArray bytes = "\xEF\xBB\xBF#1\r\nab\rc\n\xD0\x96";
    const grave::ScannedTexts s = grave::scanTextFile(bytes, grave::ScanMode::Strict);
    ASSERT_EQ(s.pages[1].size(), 3u);
    const grave::ScannedLine& ab = s.pages[1][0];
    EXPECT_EQ(bytes.mid(ab.begin, ab.end - ab.begin), "ab");
    EXPECT_EQ(bytes.mid(ab.end, ab.next - ab.end), "\r");
    EXPECT_EQ(bytes.mid(s.pages[1][1].end, s.pages[1][1].next - s.pages[1][1].end), "\n");
    const grave::ScannedLine& last = s.pages[1][2];
    EXPECT_EQ(last.text, QStringLiteral("Ж"));
    EXPECT_EQ(last.end, bytes.size());
    EXPECT_EQ(last.next, bytes.size());
}

}  // namespace

#include <gtest/gtest.h>

#include <QFile>

#include "page_text_tool_fixture.h"
#include "tool_runner.h"

namespace {

using grave::test::readBytes;
using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

// The fixture's font without the entries that name a missing file.
class CheckCommandTest : public grave::test::PageTextToolTest {
  protected:
    void SetUp() override {
        PageTextToolTest::SetUp();
        writeFontTable("A = a.bmp\r\nB = sub\\b.bmp\r\nC = c.bmp\r\n");
        textsPath = path("text.txt");
    }
    RunResult check(const QByteArray& texts, const QStringList& extra = {}) {
        writeBytes(textsPath, texts);
        QStringList args{"check", "--font", fontDir, "--texts", textsPath};
        for (const QString& a : extra) args << (a == "ARCHIVE" ? archivePath : a);
        return runTool(args);
    }
    QString textsPath;
};

struct CheckCase {
    const char* name;
    QByteArray texts;
    QStringList extra;  // ARCHIVE stands for the archive's path
    int code;
    QStringList out;  // each line; "T" at the start stands for the text file's path
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckTableTest : public CheckCommandTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTableTest, ListsEachFindingAtItsLine) {
    const RunResult r = check(GetParam().texts, GetParam().extra);
    QString expected;
    for (const QString& line : GetParam().out)
        expected += (line.startsWith("T:") ? textsPath + line.mid(1) : line) + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.code, GetParam().code) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes(archivePath), original);
}

const QString kTooMany = QStringLiteral("line 13 of the page does not show: a page shows 12");
const QString kConflict = QStringLiteral(
    "conflict line \"%1\" left by a merge: keep the version wanted and remove the conflict "
    "lines");

INSTANTIATE_TEST_SUITE_P(
    Table, CheckTableTest,
    ::testing::Values(
        CheckCase{"clean", "\xEF\xBB\xBF#0\r\nAB\r\n#5\r\n\r\n*B A\r\n", {}, 0, {"no findings"}},
        CheckCase{"clean_with_archive", "#0\nAB\n", {"--archive", "ARCHIVE"}, 0, {"no findings"}},
        CheckCase{
            "missing_glyph_after_the_mark_line",
            "\xEF\xBB\xBF#0\r\nA\xD0\x96\r\n",
            {},
            1,
            {QStringLiteral("T:2: page 1 (#0): no glyph for 'Ж' (U+0416)"), "1 finding on 1 page"}},
        CheckCase{
            "line_too_wide",
            "#3\n" + QByteArray(45, 'A') + "\n",
            {},
            1,
            {"T:2: page 4 (#3): line is 225 pixels wide, 1 more than the 224 that show: \"A\" is "
             "cut",
             "1 finding on 1 page"}},
        CheckCase{"thirteen_lines",
                  "#1\n" + QByteArray("A\n").repeated(13),
                  {},
                  1,
                  {"T:14: page 2 (#1): " + kTooMany, "1 finding on 1 page"}},
        CheckCase{"every_fault_of_the_file",
                  "#0\nAq\n#x\nA\n#7\n\xFF\n#91\nB\n#92\n",
                  {},
                  1,
                  {"T:2: page 1 (#0): no glyph for 'q' (U+0071)",
                   "T:3: the page header \"#x\" names no page: pages run from 0 to 91",
                   "T:6: page 8 (#7): the line is not UTF-8, so the whole file would be refused",
                   "T:9: the page header \"#92\" names no page: pages run from 0 to 91",
                   "4 findings on 2 pages"}},
        CheckCase{"no_page_header",
                  "AB\n",
                  {},
                  1,
                  {"T:1: the file holds no page header line (#0 to #91): it is not a page text "
                   "file",
                   "1 finding"}},
        CheckCase{"palette_with_archive",
                  "#0\nA\n#2\nCAC\n",
                  {"--archive", "ARCHIVE"},
                  1,
                  {"T:3: page 3 (#2): 60 pixels of the rendered page have a colour that the page's "
                   "palette lacks and would become colour 0",
                   "1 finding on 1 page"}},
        CheckCase{"palette_without_archive", "#2\nCAC\n", {}, 0, {"no findings"}},
        // Runs of one kind on consecutive lines of a page are one finding;
        // another kind, a gap or another page starts a new one.
        CheckCase{"runs_collapse",
                  "#1\n" + QByteArray("A\n").repeated(12) + QByteArray("B\n").repeated(30) + "\n" +
                      "#4\nq\nqA\nAq\nA\nq\n\xFF\n\xFE\n#5\nq\n",
                  {},
                  1,
                  {"T:14: page 2 (#1): lines 13 to 42 of the page do not show: a page shows 12",
                   "T:46: page 5 (#4): no glyph for 'q' (U+0071) (lines 46 to 48 of the file)",
                   "T:50: page 5 (#4): no glyph for 'q' (U+0071)",
                   "T:51: page 5 (#4): the line is not UTF-8, so the whole file would be refused "
                   "(lines 51 to 52 of the file)",
                   "T:54: page 6 (#5): no glyph for 'q' (U+0071)", "5 findings on 3 pages"}},
        // Text is read as the page editor takes it in: composed, without
        // control characters; a control before "#" leaves a header.
        CheckCase{"read_as_the_editor_takes_text",
                  "\x01#0\nA\xE2\x80\xAE\x1B\tB\n#1\nA\xCC\x81\n",
                  {},
                  1,
                  {QStringLiteral("T:4: page 2 (#1): no glyph for '\u00C1' (U+00C1)"),
                   "1 finding on 1 page"}},
        // A half-resolved merge fails: each conflict line is a finding, and
        // only that, wherever on the page it stands.
        CheckCase{"conflict_lines_of_a_merge",
                  "#0\nA\n#1\n<<<<<<< ours\nA\n=======\nB\n>>>>>>> theirs\n#2\n" +
                      QByteArray("A\n").repeated(12) +
                      "<<<<<<< HEAD\nB\n||||||| base\n======= \nqA\n>>>>>>>\n========\n",
                  {},
                  1,
                  {"T:4: page 2 (#1): " + kConflict.arg("<<<<<<< ours"),
                   "T:6: page 2 (#1): " + kConflict.arg("======="),
                   "T:8: page 2 (#1): " + kConflict.arg(">>>>>>> theirs"),
                   "T:22: page 3 (#2): " + kConflict.arg("<<<<<<< HEAD"),
                   "T:23: page 3 (#2): line 14 of the page does not show: a page shows 12",
                   "T:24: page 3 (#2): " + kConflict.arg("||||||| base"),
                   "T:25: page 3 (#2): " + kConflict.arg("======= "),
                   "T:26: page 3 (#2): line 17 of the page does not show: a page shows 12",
                   "T:27: page 3 (#2): " + kConflict.arg(">>>>>>>"),
                   "T:28: page 3 (#2): line 19 of the page does not show: a page shows 12",
                   "10 findings on 2 pages"}},
        CheckCase{"pages_option_picks_pages",
                  "#0\nq\n#1\nq\n#2\nq\n",
                  {"--pages", "1-2"},
                  1,
                  {"T:4: page 2 (#1): no glyph for 'q' (U+0071)",
                   "T:6: page 3 (#2): no glyph for 'q' (U+0071)", "2 findings on 2 pages"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckCommandTest, MissingGlyphFileOnceAtItsTableLine) {
    writeFontTable("A = a.bmp\r\n; comment\r\nD = gone.bmp\r\nE = gone.bmp\r\nF = lost.bmp\r\n");
    const RunResult r = check("#0\nA\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, fontDir + "/font.txt:3: File gone.bmp not found!\n" + fontDir +
                         "/font.txt:5: File lost.bmp not found!\n2 findings\n");
}

TEST_F(CheckCommandTest, MissingFontTableNamesWhereItLooked) {
    QFile::remove(fontDir + "/font.txt");
    const RunResult r = check("#0\nA\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "gravetool: " + fontDir + "/font.txt is missing!\n");
}

struct CheckUsageCase {
    const char* name;
    QStringList args;  // FONT and TEXTS stand for real paths
    QString message;
};

void PrintTo(const CheckUsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckUsageTest : public CheckCommandTest,
                       public ::testing::WithParamInterface<CheckUsageCase> {};

TEST_P(CheckUsageTest, RefusedWithExitCode2) {
    writeBytes(textsPath, "#0\nA\n");
    QStringList args{"check"};
    for (const QString& a : GetParam().args)
        args << (a == "FONT" ? fontDir : a == "TEXTS" ? textsPath : a);
    const RunResult r = runTool(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.startsWith("gravetool: check: " + GetParam().message)) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("Try 'gravetool check --help'.\n")) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckUsageTest,
    ::testing::Values(
        CheckUsageCase{"no_font", {"--texts", "TEXTS"}, "takes --font FONTDIR --texts TEXTFILE"},
        CheckUsageCase{"no_texts", {"--font", "FONT"}, "takes --font FONTDIR --texts TEXTFILE"},
        CheckUsageCase{"unknown_option",
                       {"--font", "FONT", "--texts", "TEXTS", "--archiv", "x"},
                       "unknown option '--archiv'"},
        CheckUsageCase{"argument", {"--font", "FONT", "--texts", "TEXTS", "extra"}, "takes "},
        CheckUsageCase{"bad_pages",
                       {"--font", "FONT", "--texts", "TEXTS", "--pages", "3-1"},
                       "--pages range '3-1' runs backwards"},
        CheckUsageCase{"value_missing", {"--font", "FONT", "--texts"}, "Missing value after"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

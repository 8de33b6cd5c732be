#include <gtest/gtest.h>

#include "page_text_tool_fixture.h"
#include "tool_runner.h"

namespace {

using grave::test::readBytes;
using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

// The fixture's font (A, B, C) without the entries that name a missing file.
class FontMissingTest : public grave::test::PageTextToolTest {
  protected:
    void SetUp() override {
        PageTextToolTest::SetUp();
        writeBytes(fontDir + "/font.txt",
                   "\xEF\xBB\xBF"
                   "A = a.bmp\r\nB = sub\\b.bmp\r\nC = c.bmp\r\n");
        textsPath = path("text.txt");
    }
    RunResult missing(const QByteArray& texts) {
        writeBytes(textsPath, texts);
        return runTool({"font", "missing", fontDir, "--texts", textsPath});
    }
    // "T" at the start of a line stands for the text file's path.
    QString expected(const QStringList& lines) const {
        QString text;
        for (QString line : lines)
            text += line.replace("first T:", "first " + textsPath + ":") + "\n";
        return text;
    }
    QString textsPath;
};

struct MissingCase {
    const char* name;
    QByteArray texts;
    QStringList out;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class FontMissingTableTest : public FontMissingTest,
                             public ::testing::WithParamInterface<MissingCase> {};

TEST_P(FontMissingTableTest, CountsEachMissingCharacter) {
    const RunResult r = missing(GetParam().texts);
    EXPECT_EQ(r.out, expected(GetParam().out));
    EXPECT_EQ(r.code, GetParam().out.isEmpty() ? 0 : 1) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FontMissingTableTest,
    ::testing::Values(
        MissingCase{"none", "\xEF\xBB\xBF#0\r\nAB C\r\n#4\r\n*+CA\r\n", {}},
        // Every use counts, several on a line too; pages are counted once
        // however often they use it or their header comes.
        MissingCase{"uses_and_pages",
                    "\xEF\xBB\xBF#0\r\nA\xC4\x85"
                    "B \xC4\x85\r\n*\xC4\x99"
                    "A\r\n#5\r\n"
                    "\xC4\x85\xC5\xBB\r\n#0\r\n\xC4\x85\r\n",
                    {QStringLiteral("U+0105 ą: 4 times on 2 pages, first T:2 (page 1 (#0))"),
                     QStringLiteral("U+0119 ę: 1 time on 1 page, first T:3 (page 1 (#0))"),
                     QStringLiteral("U+017B Ż: 1 time on 1 page, first T:5 (page 6 (#5))")}},
        // The first use is the first in the file, not on the lowest page.
        MissingCase{"first_in_the_file",
                    "#7\nA\xC4\x84\n#2\n\xC4\x84\n",
                    {QStringLiteral("U+0104 Ą: 2 times on 2 pages, first T:2 (page 8 (#7))")}},
        // An alignment mark is not drawn from the font; a star elsewhere is.
        MissingCase{"marks_and_stars",
                    "#0\n*+A\n+B\nA*B\n",
                    {QStringLiteral("U+002A *: 1 time on 1 page, first T:4 (page 1 (#0))")}},
        // A character outside the BMP is one character; lines under #-1
        // and before the first header are not page text; a line past the
        // 12th is.
        MissingCase{"pairs_dropped_lines_and_the_13th",
                    "\xF0\x9F\x98\x80\n#1\nA\xF0\x9F\x98\x80\n#-1\n\xC5\x81\n#3\n"
                    "A\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\n\xC5\x82\n",
                    {QStringLiteral("U+0142 ł: 1 time on 1 page, first T:19 (page 4 (#3))"),
                     QStringLiteral("U+1F600 😀: 1 time on 1 page, first T:3 (page 2 (#1))")}},
        // The text is taken in as the editor takes it: a letter and its
        // combining accent are the one precomposed letter.
        MissingCase{"combined_accent",
                    "#0\na\xCC\xA8\n",
                    {QStringLiteral("U+0105 ą: 1 time on 1 page, first T:2 (page 1 (#0))")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontMissingTest, NamesGlyphFilesTheFolderLacksOnStderr) {
    writeBytes(fontDir + "/font.txt", "A = a.bmp\r\nD = gone.bmp\r\n");
    const RunResult r = missing("#0\nAD\xC4\x85\n");
    // D has its table line: its file is missing, not its glyph.
    EXPECT_EQ(r.out,
              expected({QStringLiteral("U+0105 ą: 1 time on 1 page, first T:2 (page 1 (#0))")}));
    EXPECT_EQ(r.err, QDir(fontDir).filePath("font.txt") + ":2: File gone.bmp not found!\n");
    EXPECT_EQ(r.code, 1);
}

TEST_F(FontMissingTest, RefusesWhatIsNoPageTextFile) {
    const RunResult r = missing("just some words\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.contains("holds no page header line")) << r.err.toStdString();
}

TEST_F(FontMissingTest, NeedsTheFontAndTheTexts) {
    EXPECT_EQ(runTool({"font", "missing", fontDir}).code, 2);
    writeBytes(textsPath, "#0\nA\n");
    const RunResult noFont = runTool({"font", "missing", path("nofont"), "--texts", textsPath});
    EXPECT_EQ(noFont.code, 1);
    EXPECT_TRUE(noFont.err.contains("font.txt is missing!")) << noFont.err.toStdString();
}

}  // namespace

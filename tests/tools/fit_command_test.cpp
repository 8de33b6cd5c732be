#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>

#include "page_text_tool_fixture.h"
#include "tool_runner.h"

namespace {

using grave::test::readBytes;
using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

// The fixture's font without the entries that name a missing file: A is 5
// pixels wide, B 3, every column drawn.
class FitCommandTest : public grave::test::PageTextToolTest {
  protected:
    void SetUp() override {
        PageTextToolTest::SetUp();
        writeFontTable("A = a.bmp\r\nB = sub\\b.bmp\r\n");
        textsPath = path("text.txt");
    }
    QString textsPath;
};

// Ten A: 50 pixels. Five such words and four spaces are 278 wide; four
// words, 221, fit.
const QByteArray kWord = "AAAAAAAAAA";
const QByteArray kFour = kWord + " " + kWord + " " + kWord + " " + kWord;
const QByteArray kLong = kFour + " " + kWord;

struct FitCase {
    const char* name;
    QByteArray before;
    QStringList extra;
    int code;
    QStringList out;   // "T" at the start stands for the text file's path
    QByteArray after;  // empty: the file is left byte for byte as it was
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitTableTest : public FitCommandTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTableTest, ChangesOnlyTheLinesThatDoNotFit) {
    writeBytes(textsPath, GetParam().before);
    const RunResult r =
        runTool(QStringList{"fit", "--font", fontDir, "--texts", textsPath} + GetParam().extra);
    QString expected;
    for (const QString& line : GetParam().out)
        expected += QString(line).replace("TEXTS", textsPath) + "\n";
    EXPECT_EQ(r.out.toStdString(), expected.toStdString());
    EXPECT_EQ(r.code, GetParam().code) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    const QByteArray after = GetParam().after.isEmpty() ? GetParam().before : GetParam().after;
    EXPECT_EQ(readBytes(textsPath), after);
    // Whatever fit wrote, the check finds no cut line on the pages it fitted.
    if (GetParam().extra.contains("--dry-run")) return;
    const RunResult check =
        runTool(QStringList{"check", "--font", fontDir, "--texts", textsPath} + GetParam().extra);
    EXPECT_FALSE(check.out.contains("pixels wide")) << check.out.toStdString();
    EXPECT_FALSE(check.out.contains("last pixel column")) << check.out.toStdString();
}

const QString kBroken = QStringLiteral("broken into 2 lines: \"%1\" / \"%2\"");
const QString kSpaced = QStringLiteral("ends in a space now, so its last pixel column shows");

INSTANTIATE_TEST_SUITE_P(
    Table, FitTableTest,
    ::testing::Values(
        FitCase{"changes_named_bom_and_crlf_kept",
                "\xEF\xBB\xBF#0\r\nAB\r\n#1\r\n" + kLong + "\r\n+AB\r\n*B\r\n",
                {},
                0,
                {"TEXTS:4: page 2 (#1): " + kBroken.arg(kFour, kWord),
                 "TEXTS:5: page 2 (#1): " + kSpaced, "2 lines fitted on 1 page; wrote TEXTS"},
                "\xEF\xBB\xBF#0\r\nAB\r\n#1\r\n" + kFour + "\r\n" + kWord + "\r\n+AB \r\n*B\r\n"},
        FitCase{"dry_run_writes_nothing",
                "\xEF\xBB\xBF#1\r\n" + kLong + "\r\n",
                {"--dry-run"},
                1,
                {"TEXTS:2: page 2 (#1): " + kBroken.arg(kFour, kWord),
                 "1 line fitted on 1 page; nothing written"},
                {}},
        FitCase{"nothing_to_fit_leaves_every_byte",
                "#0\nAB\n\n*BA\r+A \r\nnote\n#1\n" + kFour,
                {},
                0,
                {"nothing to fit"},
                {}},
        // Each new line takes the break of the line it replaces; the last
        // line, which has none, takes the file's first.
        FitCase{"line_breaks_of_their_own",
                "intro\n#2\r" + kLong + "\r#3\n" + kLong,
                {},
                0,
                {"TEXTS:3: page 3 (#2): " + kBroken.arg(kFour, kWord),
                 "TEXTS:5: page 4 (#3): " + kBroken.arg(kFour, kWord),
                 "2 lines fitted on 2 pages; wrote TEXTS"},
                "intro\n#2\r" + kFour + "\r" + kWord + "\r#3\n" + kFour + "\n" + kWord},
        FitCase{"pages_option_picks_pages",
                "#0\n" + kLong + "\n#1\n" + kLong + "\n",
                {"--pages", "1"},
                0,
                {"TEXTS:4: page 2 (#1): " + kBroken.arg(kFour, kWord),
                 "1 line fitted on 1 page; wrote TEXTS"},
                "#0\n" + kLong + "\n#1\n" + kFour + "\n" + kWord + "\n"},
        FitCase{"more_lines_than_show_noted",
                "#0\n" + QByteArray("A\n").repeated(11) + kLong + "\n",
                {},
                0,
                {"TEXTS:13: page 1 (#0): " + kBroken.arg(kFour, kWord),
                 "TEXTS:2: page 1 (#0): note: the page has 13 lines now; a page shows 12",
                 "1 line fitted on 1 page; wrote TEXTS"},
                "#0\n" + QByteArray("A\n").repeated(11) + kFour + "\n" + kWord + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitCommandTest, AFileTheEditorWouldRefuseIsNotTouched) {
    for (const QByteArray& bytes :
         {QByteArray("#0\n" + kLong + "\n\xFF\n"), QByteArray(kLong + "\n")}) {
        writeBytes(textsPath, bytes);
        const RunResult r = runTool({"fit", "--font", fontDir, "--texts", textsPath});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.startsWith("gravetool: \"" + textsPath + "\"")) << r.err.toStdString();
        EXPECT_EQ(readBytes(textsPath), bytes);
    }
}

TEST_F(FitCommandTest, RefusedWhileGlyphaneKeepsItsTextsInTheFile) {
    const QByteArray bytes = "#1\r\n" + kLong + "\r\n";
    writeBytes(textsPath, bytes);
    {
        // As a running Glyphane holds it.
        QLockFile held(textsPath + ".lock");
        held.setStaleLockTime(0);
        ASSERT_TRUE(held.tryLock(0));
        const RunResult r = runTool({"fit", "--font", fontDir, "--texts", textsPath});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, QStringLiteral("gravetool: text.txt is open in %1 (process %2): close it "
                                        "first, or use Save Text there\n")
                             .arg(QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid()));
        EXPECT_EQ(readBytes(textsPath), bytes);
        // A dry run writes nothing and needs no lock.
        const RunResult dry =
            runTool({"fit", "--font", fontDir, "--texts", textsPath, "--dry-run"});
        EXPECT_EQ(dry.code, 1);
        EXPECT_TRUE(dry.out.endsWith("nothing written\n")) << dry.out.toStdString();
    }
    const RunResult r = runTool({"fit", "--font", fontDir, "--texts", textsPath});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(textsPath), "#1\r\n" + kFour + "\r\n" + kWord + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(textsPath + ".lock"));
}

TEST_F(FitCommandTest, SharesTheTextOptionsWithCheckAndRender) {
    writeBytes(textsPath, "#0\nA\n");
    for (const QStringList& args :
         {QStringList{"--font", fontDir}, QStringList{"--texts", textsPath},
          QStringList{"--font", fontDir, "--texts", textsPath, "--pages", "3-1"}}) {
        const RunResult r = runTool(QStringList{"fit"} + args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.startsWith("gravetool: fit: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("Try 'gravetool fit --help'.\n")) << r.err.toStdString();
    }
}

}  // namespace

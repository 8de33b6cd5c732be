#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <optional>

#include "page_text_tool_fixture.h"
#include "test_fixtures.h"
#include "tiny_dictionaries.h"
#include "tool_runner.h"

namespace {

using grave::test::readBytes;
using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

// Every file under `root` with its bytes, by path relative to it.
std::map<QString, QByteArray> filesUnder(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files[QDir(root).relativeFilePath(file)] = readBytes(file);
    }
    return files;
}

class ReportCommandTest : public grave::test::PageTextToolTest {
  protected:
    void SetUp() override {
        PageTextToolTest::SetUp();
        // The font without the entries that name a missing file.
        writeFontTable("A = a.bmp\r\nB = sub\\b.bmp\r\nC = c.bmp\r\n");
        textsPath = path("text.txt");
        outDir = path("report");
    }
    RunResult report(const QByteArray& texts, const QStringList& extra = {}) {
        writeBytes(textsPath, texts);
        return runTool(QStringList{"report", "--font", fontDir, "--texts", textsPath, "--archive",
                                   archivePath, "--out", outDir} +
                       extra);
    }
    QString html() const { return QString::fromUtf8(readBytes(outDir + "/index.html")); }
    // The part of the page about `page` (counted from 1), up to the next one.
    QString section(int page) const {
        const QString all = html();
        const qsizetype from = all.indexOf(QStringLiteral("id=\"page-%1\"").arg(page));
        if (from < 0) return {};
        return all.mid(from, all.indexOf(QStringLiteral("</section>"), from) - from);
    }

    QString textsPath, outDir;
};

// Page 0 already written, page 3 in a colour no palette has, page 4 with a
// 13th line and page 6 with a character the font lacks.
const QByteArray kTexts = "\xEF\xBB\xBF#0\r\nAB\r\n#3\r\nC\r\n#4\r\n" +
                          QByteArray("A\r\n").repeated(13) + "#6\r\nA<B & \"A\"\r\n";

TEST_F(ReportCommandTest, WritesEveryPageWithItsStateAndChecksFindings) {
    // Page 0's text as ">" would write it.
    grave::PageArchive archive = grave::PageArchive::FromBytes(original);
    const TBitmap32 page0 = page({{&glyphA, 0, 0}, {&glyphB, 5, 0}});
    archive.EncodePage(page0, 0, archive.Palette(0));
    original = archive.Bytes();
    writeBytes(archivePath, original);
    writeBytes(textsPath, kTexts);
    const std::map<QString, QByteArray> before = filesUnder(dir.path());

    const RunResult r = report(kTexts);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_EQ(r.err, "");

    // One folder: the page and a picture per page, nothing else, nowhere else.
    std::map<QString, QByteArray> after = filesUnder(dir.path());
    for (const auto& [file, bytes] : before) {
        EXPECT_EQ(after[file], bytes) << file.toStdString();
        after.erase(file);
    }
    ASSERT_EQ(after.size(), std::size_t(grave::kPageCount + 1));
    EXPECT_EQ(after.count("report/index.html"), 1u);
    for (int page = 1; page <= grave::kPageCount; ++page) {
        const QString name =
            QStringLiteral("report/pages/page-%1.png").arg(page - 1, 2, 10, QChar('0'));
        ASSERT_EQ(after.count(name), 1u) << name.toStdString();
        const QImage picture = QImage::fromData(after[name], "PNG");
        EXPECT_EQ(picture.size(), QSize(512, 384)) << name.toStdString();
    }

    // Twice the page's size, each pixel a 2 x 2 block: the written page, or
    // the archive's where there is no text.
    const auto twice = [](const TBitmap32& page) {
        TBitmap32 big(512, 384);
        page.DrawTo(big, big.BoundsRect(), page.BoundsRect());
        return big.ImageView().convertToFormat(QImage::Format_RGB32);
    };
    const auto png = [&](int page) {
        return QImage(outDir +
                      QStringLiteral("/pages/page-%1.png").arg(page - 1, 2, 10, QChar('0')))
            .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(png(1), twice(page0));
    EXPECT_EQ(png(2), twice(decoded(original, 1)));
    // C's colour is not in the palette: colour 0, black, as the game gets it.
    TBitmap32 page3 = page({});
    EXPECT_EQ(png(4), twice(page3));

    // The counts, the findings by kind, and each page's state.
    const QString page = html();
    EXPECT_TRUE(page.contains(
        QStringLiteral("4 of 92 pages have text; 1 in the archive; 3 with findings")));
    EXPECT_TRUE(page.contains(QStringLiteral("5 findings on 3 pages")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<td class=\"n\">1</td><td>lines after the 12th</td>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<td class=\"n\">3</td><td>characters the font lacks</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<td class=\"n\">1</td><td>pages whose palette lacks colours of their text</td>")));
    const std::map<int, QString> states = {{1, "in the archive"},
                                           {2, "no text"},
                                           {4, "text not yet in the archive"},
                                           {5, "text not yet in the archive"},
                                           {7, "text not yet in the archive"},
                                           {92, "no text"}};
    for (int p = 1; p <= grave::kPageCount; ++p) {
        const QString part = section(p);
        ASSERT_FALSE(part.isEmpty()) << p;
        EXPECT_TRUE(part.contains(QStringLiteral("Page %1<").arg(p))) << p;
        const QString state = states.count(p) ? states.at(p) : QStringLiteral("no text");
        EXPECT_TRUE(part.contains(QStringLiteral("\"state\">%1<").arg(state))) << p;
        EXPECT_TRUE(part.contains(
            QStringLiteral("src=\"pages/page-%1.png\"").arg(p - 1, 2, 10, QChar('0'))))
            << p;
    }

    // Every finding of gravetool check, in its words, under its page.
    const RunResult check =
        runTool({"check", "--font", fontDir, "--texts", textsPath, "--archive", archivePath});
    EXPECT_EQ(check.code, 1);
    int findings = 0;
    for (const QString& line : check.out.split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(textsPath)) continue;
        ++findings;
        const int checkPage = line.section(QStringLiteral("(#"), 1).section(')', 0, 0).toInt();
        EXPECT_TRUE(section(checkPage + 1).contains(line.toHtmlEscaped())) << line.toStdString();
        EXPECT_TRUE(r.out.contains(line + "\n")) << line.toStdString();
    }
    EXPECT_EQ(findings, 5);
    // Text of the file is escaped, never markup.
    EXPECT_FALSE(page.contains(QStringLiteral("A<B")));
    EXPECT_TRUE(section(7).contains(QStringLiteral("no glyph for '&lt;' (U+003C)")));

    // Self-contained: no script, no style sheet or font from elsewhere, and
    // every picture it names is in the folder.
    for (const char* outside : {"http:", "https:", "//", "<script", "<link", "url(", "@import"})
        EXPECT_FALSE(page.contains(QLatin1String(outside))) << outside;
    const QRegularExpression source(QStringLiteral("src=\"([^\"]*)\""));
    int sources = 0;
    for (const QRegularExpressionMatch& m : source.globalMatch(page)) {
        ++sources;
        EXPECT_TRUE(QFileInfo::exists(outDir + "/" + m.captured(1))) << m.captured(1).toStdString();
    }
    EXPECT_EQ(sources, grave::kPageCount);
}

// The report gives each page the findings gravetool check gives, runs
// collapsed as check collapses them, and counts them as check does: a page
// of 15 lines is one "lines 13 to 15" finding in both.
TEST_F(ReportCommandTest, FindingsAndCountsAreChecks) {
    struct Case {
        const char* name;
        QByteArray texts;
        int findings;
    };
    const Case cases[] = {
        {"fifteen_lines", "#2\n" + QByteArray("A\n").repeated(15), 1},
        {"same_missing_character", "#2\nAZ\nZA\nAZB\n", 1},
        {"two_pages", "#2\n" + QByteArray("A\n").repeated(15) + "#5\nZ\nZ\nA\nZ\nZB\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = report(c.texts);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        const RunResult check =
            runTool({"check", "--font", fontDir, "--texts", textsPath, "--archive", archivePath});
        EXPECT_EQ(check.code, 1) << check.err.toStdString();

        std::map<int, QStringList> byPage;
        QStringList checkLines;
        for (const QString& line : check.out.split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(textsPath)) continue;
            checkLines << line;
            byPage[line.section(QStringLiteral("(#"), 1).section(')', 0, 0).toInt()] << line;
        }
        EXPECT_EQ(checkLines.size(), c.findings);
        // The log says what check says, and the page sums it up in its words.
        const QString summary = check.out.split('\n', Qt::SkipEmptyParts).last();
        EXPECT_TRUE(r.out.contains(checkLines.join('\n') + "\n")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("\n" + summary + "\n")) << r.out.toStdString();
        EXPECT_TRUE(html().contains(QStringLiteral("<p class=\"summary\">%1</p>").arg(summary)))
            << summary.toStdString();
        for (const auto& [page, lines] : byPage) {
            const QString part = section(page + 1);
            EXPECT_EQ(part.count(QStringLiteral("<li")), lines.size()) << page;
            for (const QString& line : lines)
                EXPECT_TRUE(part.contains(line.toHtmlEscaped())) << line.toStdString();
            EXPECT_TRUE(part.contains(QStringLiteral("<span class=\"badge\">%1 %2</span>")
                                          .arg(lines.size())
                                          .arg(lines.size() == 1 ? QStringLiteral("finding")
                                                                 : QStringLiteral("findings"))))
                << page;
        }
    }
    // The run as check words it.
    const RunResult check =
        runTool({"check", "--font", fontDir, "--texts", textsPath, "--archive", archivePath});
    EXPECT_TRUE(check.out.contains(
        QStringLiteral("page 3 (#2): lines 13 to 15 of the page do not show: a page shows 12")));
}

// Each file of a report is written safely, flushed to disk: the cases below
// that write one name three pages, unless they name their own.
struct ExitCase {
    const char* name;
    QByteArray texts;
    QStringList args;  // OUT, ARCHIVE, FONT and TEXTS stand for the paths
    int code;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportExitTest : public ReportCommandTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ReportExitTest, ExitsAsCheckDoes) {
    const ExitCase& c = GetParam();
    writeBytes(textsPath, c.texts);
    QStringList args{"report"};
    for (const QString& a : c.args)
        args << (a == "OUT"       ? outDir
                 : a == "ARCHIVE" ? archivePath
                 : a == "FONT"    ? fontDir
                 : a == "TEXTS"   ? textsPath
                                  : a);
    if (!args.contains(QStringLiteral("--pages")))
        args << "--pages"
             << "0-2";
    const RunResult r = runTool(args);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_EQ(QFileInfo::exists(outDir + "/index.html"), c.code != 2) << r.err.toStdString();
    if (c.code == 2) {
        EXPECT_FALSE(QFileInfo::exists(outDir));
        EXPECT_TRUE(r.err.contains("Try 'gravetool report --help'")) << r.err.toStdString();
    }
    EXPECT_EQ(readBytes(archivePath), original);
}

const QStringList kAll = {"--font",    "FONT",    "--texts", "TEXTS",
                          "--archive", "ARCHIVE", "--out",   "OUT"};

INSTANTIATE_TEST_SUITE_P(
    Table, ReportExitTest,
    ::testing::Values(ExitCase{"clean", "#0\nAB\n#2\n*B A\n", kAll, 0},
                      ExitCase{"empty_texts", "", kAll, 0},
                      ExitCase{"missing_glyph", "#0\nAZ\n", kAll, 1},
                      ExitCase{"palette_miss", "#1\nC\n", kAll, 1},
                      ExitCase{"file_fault", "#0\nAB\n#x\n", kAll, 1},
                      ExitCase{"no_out", "#0\nAB\n", kAll.mid(0, 6), 2},
                      ExitCase{"no_archive", "#0\nAB\n", kAll.mid(0, 4) + kAll.mid(6), 2},
                      ExitCase{"no_font", "#0\nAB\n", kAll.mid(2), 2},
                      ExitCase{"bad_pages", "#0\nAB\n", kAll + QStringList{"--pages", "5-2"}, 2},
                      ExitCase{"argument", "#0\nAB\n", kAll + QStringList{"extra"}, 2},
                      ExitCase{"unknown_option", "#0\nAB\n", kAll + QStringList{"--strict"}, 2}));

TEST_F(ReportCommandTest, PagesListsOnlyThosePages) {
    const RunResult r = report("#0\nAB\n#1\nC\n#5\nA\n", {"--pages", "0,5"});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    std::map<QString, QByteArray> files = filesUnder(outDir);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.count("pages/page-00.png"), 1u);
    EXPECT_EQ(files.count("pages/page-05.png"), 1u);
    EXPECT_TRUE(html().contains(
        QStringLiteral("2 of 2 pages have text; 0 in the archive; 0 with findings")));
    EXPECT_TRUE(section(2).isEmpty());
}

// A report published from a checkout writes only inside DIR: a link there
// to a file elsewhere is replaced by the picture, never written through, and
// a pictures' folder that is a link to a folder elsewhere refuses the report.
TEST_F(ReportCommandTest, LinksInTheFolderAreNeverWrittenThrough) {
    QTemporaryDir elsewhere;
    const QString theirs = QDir(elsewhere.path()).filePath(QStringLiteral("file"));
    writeBytes(theirs, "not the report's");
    ASSERT_TRUE(QDir().mkpath(outDir + "/pages"));
    ASSERT_TRUE(QFile::link(theirs, outDir + "/pages/page-00.png"));
    ASSERT_TRUE(QFile::link(theirs, outDir + "/index.html"));
    RunResult r = report("#0\nAB\n", {"--pages", "0"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(theirs), QByteArray("not the report's"));
    EXPECT_FALSE(QFileInfo(outDir + "/pages/page-00.png").isSymLink());
    EXPECT_FALSE(QImage(outDir + "/pages/page-00.png").isNull());
    EXPECT_TRUE(html().contains(QStringLiteral("pages/page-00.png")));

    ASSERT_TRUE(QDir(outDir + "/pages").removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), outDir + "/pages"));
    r = report("#0\nAB\n", {"--pages", "0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("leads outside the report's folder")))
        << r.err.toStdString();
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"file"});
}

TEST_F(ReportCommandTest, OutThatIsAFileSaysSo) {
    writeBytes(outDir, "a file");
    const RunResult r = report("#0\nAB\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("gravetool: Cannot create file \"%1\". Is a file, not a folder\n")
                  .arg(outDir));
    EXPECT_EQ(readBytes(outDir), QByteArray("a file"));
}

TEST_F(ReportCommandTest, WritesNothingWhenAnInputCannotBeRead) {
    writeBytes(archivePath, original.left(1000));
    const RunResult r = report("#0\nAB\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("too short"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(outDir));
}

TEST_F(ReportCommandTest, GlyphFilesTheFontLacksAreFindings) {
    writeFontTable("A = a.bmp\r\nB = sub\\b.bmp\r\nD = gone.bmp\r\n");
    const RunResult r = report("#0\nAB\n", {"--pages", "0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(html().contains(QStringLiteral("glyph files the font lacks")));
    EXPECT_TRUE(html().contains(QStringLiteral("gone.bmp not found!")));
}

// report --spell: check's unknown words under their pages, with a
// dictionary the test writes itself.
class ReportSpellTest : public ReportCommandTest {
  protected:
    void SetUp() override {
        ReportCommandTest::SetUp();
        writeLatinFont();
        english = grave::test::writeDictionary(path("dicts"), grave::test::tinyEnglish());
        dictionaryPath.emplace("DICPATH", path("dicts").toLocal8Bit());
    }
    // The lines of `out` that are findings on the text file.
    QStringList findingLines(const QString& out) const {
        QStringList lines;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(textsPath)) lines << line;
        return lines;
    }

    QString english;
    std::optional<grave::test::ScopedEnvironment> dictionaryPath;
};

// The first pages only, to keep the rendering short.
const QStringList kFirstPages = {"--pages", "0-5"};

// Page 0 misspells "wardne", page 2 has "xqzv" and the one loss, "Ж".
const QByteArray kSpellTexts =
    "\xEF\xBB\xBF#0\r\nthe book\r\n*The wardne kept\r\n#2\r\nxqzv the \xD0\x96\r\n";

TEST_F(ReportSpellTest, UnknownWordsFollowEachPagesOtherFindingsInChecksWords) {
    const RunResult r = report(kSpellTexts, QStringList{"--spell", "tiny_en"} + kFirstPages);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");

    // What check --spell says, line for line, in the log and under the pages.
    const RunResult check = runTool(QStringList{"check", "--font", fontDir, "--texts", textsPath,
                                                "--archive", archivePath, "--spell", "tiny_en"} +
                                    kFirstPages);
    const QStringList expected = findingLines(check.out);
    ASSERT_EQ(expected.size(), 3) << check.out.toStdString();
    EXPECT_EQ(findingLines(r.out), expected) << r.out.toStdString();
    EXPECT_TRUE(
        expected[1].startsWith(textsPath + ":3: page 1 (#0): unknown word \"wardne\" (warden"))
        << expected[1].toStdString();
    EXPECT_EQ(expected[2], textsPath + ":5: page 3 (#2): unknown word \"xqzv\"");
    for (const QString& line : expected) {
        const int checkPage = line.section(QStringLiteral("(#"), 1).section(')', 0, 0).toInt();
        EXPECT_TRUE(section(checkPage + 1).contains(line.toHtmlEscaped())) << line.toStdString();
    }

    // On page 2 the unknown word comes after the loss, marked apart from it.
    const QString page2 = section(3);
    const qsizetype loss =
        page2.indexOf(QStringLiteral("<li>") + expected[0].toHtmlEscaped() + "</li>");
    const qsizetype word =
        page2.indexOf("<li class=\"spelling\">" + expected[2].toHtmlEscaped() + "</li>");
    ASSERT_GE(loss, 0) << page2.toStdString();
    EXPECT_GT(word, loss) << page2.toStdString();
    EXPECT_TRUE(page2.contains(QStringLiteral("\"badge\">2 findings<")));
    EXPECT_TRUE(html().contains(QStringLiteral("class=\"page pending lossy\" id=\"page-3\"")));
    // A page whose only findings are unknown words loses nothing.
    EXPECT_TRUE(html().contains(QStringLiteral("class=\"page pending misspelt\" id=\"page-1\"")));
    EXPECT_TRUE(section(1).contains(QStringLiteral("\"badge\">1 finding<")));

    // Counted with the rest, and by kind.
    const QString page = html();
    EXPECT_TRUE(page.contains(QStringLiteral("3 findings on 2 pages")));
    EXPECT_TRUE(page.contains(QStringLiteral("2 with findings")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\">2</td><td>unknown words</td>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<td class=\"n\">1</td><td>characters the font lacks</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"#page-1\">1</a>")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n3 findings on 2 pages\n")));
}

TEST_F(ReportSpellTest, WithoutSpellNothingAboutSpelling) {
    const RunResult r = report(kSpellTexts, kFirstPages);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.out.contains(QStringLiteral("unknown"))) << r.out.toStdString();
    const QString page = html();
    EXPECT_FALSE(page.contains(QStringLiteral("unknown word")));
    EXPECT_FALSE(page.contains(QStringLiteral("class=\"spelling\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("misspelt\" id=")));
    EXPECT_TRUE(page.contains(QStringLiteral("1 finding on 1 page")));
    ASSERT_FALSE(section(1).isEmpty());
    EXPECT_FALSE(section(1).contains(QStringLiteral("badge")));
}

struct SpellExitCase {
    const char* name;
    QByteArray texts;
    QByteArray ownWords;  // words.txt beside the texts; none when empty
    QStringList extra;    // DICT stands for the path of the dictionary's .dic
    int code;
    int unknownWords;
};

void PrintTo(const SpellExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportSpellExitTest : public ReportSpellTest,
                            public ::testing::WithParamInterface<SpellExitCase> {};

TEST_P(ReportSpellExitTest, UnknownWordsCountForTheExitCode) {
    const SpellExitCase& c = GetParam();
    if (!c.ownWords.isEmpty()) writeBytes(path("words.txt"), c.ownWords);
    QStringList extra;
    for (const QString& a : c.extra) extra << (a == "DICT" ? english : a);
    if (!extra.contains(QStringLiteral("--pages"))) extra += kFirstPages;
    const RunResult r = report(c.texts, extra);
    EXPECT_EQ(r.code, c.code) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(int(r.out.count(QStringLiteral("unknown word \""))), c.unknownWords)
        << r.out.toStdString();
    EXPECT_EQ(int(html().count(QStringLiteral("<li class=\"spelling\">"))), c.unknownWords);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportSpellExitTest,
    ::testing::Values(
        SpellExitCase{"clean", "#0\nthe book\n", "", {"--spell", "tiny_en"}, 0, 0},
        SpellExitCase{"misspelt_only", "#4\nThe wardne\n", "", {"--spell", "tiny_en"}, 1, 1},
        SpellExitCase{"dictionary_by_path", "#4\nThe wardne\n", "", {"--spell", "DICT"}, 1, 1},
        SpellExitCase{"own_words", "#4\nThe wardne\n", "wardne\n", {"--spell", "tiny_en"}, 0, 0},
        SpellExitCase{"other_pages_unchecked",
                      "#4\nThe wardne\n#5\nthe book\n",
                      "",
                      {"--spell", "tiny_en", "--pages", "5"},
                      0,
                      0}));

TEST_F(ReportSpellTest, UnknownDictionaryWritesNothing) {
    const RunResult r = report(kSpellTexts, {"--spell", "xx_NOPE"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gravetool: unknown dictionary \"xx_NOPE\"\n");
    EXPECT_FALSE(QFileInfo::exists(outDir));
    EXPECT_EQ(readBytes(archivePath), original);
}

TEST_F(ReportSpellTest, HelpNamesTheOption) {
    const RunResult r = runTool({"report", "--help"});
    EXPECT_TRUE(r.out.contains("--spell DICT")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("words.txt"));
}

}  // namespace

// gravetool check --spell: unknown words after the other findings.
#include <gtest/gtest.h>

#include <optional>

#include "page_text_tool_fixture.h"
#include "test_fixtures.h"
#include "tiny_dictionaries.h"
#include "tool_runner.h"

namespace {

using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

class CheckSpellTest : public grave::test::PageTextToolTest {
  protected:
    void SetUp() override {
        PageTextToolTest::SetUp();
        writeLatinFont();
        textsPath = path("text.txt");
        dictionaries = path("dicts");
        english = grave::test::writeDictionary(dictionaries, grave::test::tinyEnglish());
        grave::test::writeDictionary(dictionaries, grave::test::tinyRussian());
        dictionaryPath.emplace("DICPATH", dictionaries.toLocal8Bit());
    }
    RunResult check(const QByteArray& texts, const QStringList& extra) {
        writeBytes(textsPath, texts);
        return runTool(QStringList{"check", "--font", fontDir, "--texts", textsPath} + extra);
    }
    QString lines(const QStringList& expected) const {
        QString text;
        for (const QString& line : expected)
            text += (line.startsWith("T:") ? textsPath + line.mid(1) : line) + "\n";
        return text;
    }

    QString textsPath, dictionaries, english;
    std::optional<grave::test::ScopedEnvironment> dictionaryPath;
};

// The "Ж" on page 2 is the one loss.
const QByteArray kTexts =
    "\xEF\xBB\xBF#0\r\nthe book\r\n*The wardne kept\r\n#2\r\nxqzv the \xD0\x96\r\n";

TEST_F(CheckSpellTest, ListsUnknownWordsAfterTheOtherFindings) {
    const RunResult r = check(kTexts, {"--spell", "tiny_en"});
    const QStringList out = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 4) << r.out.toStdString();
    EXPECT_EQ(out[0], textsPath + QStringLiteral(":5: page 3 (#2): no glyph for 'Ж' (U+0416)"));
    EXPECT_TRUE(out[1].startsWith(textsPath + ":3: page 1 (#0): unknown word \"wardne\" (warden"))
        << r.out.toStdString();
    EXPECT_TRUE(out[1].endsWith(")"));
    // Up to three suggestions, without quotes.
    const QString suggestions = out[1].section(u'(', -1).chopped(1);
    EXPECT_LE(suggestions.split(QStringLiteral(", ")).size(), 3);
    EXPECT_FALSE(suggestions.contains(u'"'));
    EXPECT_EQ(out[2], textsPath + ":5: page 3 (#2): unknown word \"xqzv\"");
    EXPECT_EQ(out[3], "3 findings on 2 pages");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
}

TEST_F(CheckSpellTest, WithoutSpellNothingAboutSpelling) {
    const RunResult r = check(kTexts, {});
    EXPECT_EQ(r.out, lines({QStringLiteral("T:5: page 3 (#2): no glyph for 'Ж' (U+0416)"),
                            "1 finding on 1 page"}));
    EXPECT_EQ(r.code, 1);
}

TEST_F(CheckSpellTest, UnknownWordsAloneCountForTheExitCode) {
    const QByteArray clean = "#0\nthe book\n";
    EXPECT_EQ(check(clean, {"--spell", "tiny_en"}).out, lines({"no findings"}));
    EXPECT_EQ(check(clean, {"--spell", "tiny_en"}).code, 0);

    const RunResult r = check("#4\nThe wardne\n", {"--spell", english});
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(textsPath + ":2: page 5 (#4): unknown word \"wardne\" (warden"));
    EXPECT_TRUE(r.out.endsWith("1 finding on 1 page\n"));
    EXPECT_EQ(r.code, 1);

    // The translation's own words, beside the text file.
    writeBytes(path("words.txt"), "wardne\n");
    const RunResult own = check("#4\nThe wardne\n", {"--spell", english});
    EXPECT_EQ(own.out, lines({"no findings"}));
    EXPECT_EQ(own.code, 0);
}

// A list of many words takes the near suggestions only: "lntrn" is too
// far from "lantern" for them, and is listed as a word without any.
TEST_F(CheckSpellTest, SuggestsTheNearWordsOnly) {
    const RunResult r = check("#0\nthe lntrn\nthe lantren\n", {"--spell", "tiny_en"});
    EXPECT_EQ(r.out, lines({"T:2: page 1 (#0): unknown word \"lntrn\"",
                            "T:3: page 1 (#0): unknown word \"lantren\" (lantern)",
                            "2 findings on 1 page"}));
    EXPECT_EQ(r.code, 1);
}

TEST_F(CheckSpellTest, KOI8RDictionaryChecksUtf8Texts) {
    const RunResult r =
        check("#1\n\xD0\xB4\xD0\xBE\xD0\xBC \xD0\xB4\xD0\xBE\xD0\xBD\n", {"--spell", "tiny_ru"});
    EXPECT_TRUE(
        r.out.contains(textsPath + QStringLiteral(":2: page 2 (#1): unknown word \"дон\" (")))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("\"дом\"")));
}

TEST_F(CheckSpellTest, UnknownDictionaryFailsNamingIt) {
    const RunResult r = check(kTexts, {"--spell", "xx_NOPE"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gravetool: unknown dictionary \"xx_NOPE\"\n");
}

TEST_F(CheckSpellTest, HelpNamesTheOption) {
    const RunResult r = runTool({"check", "--help"});
    EXPECT_TRUE(r.out.contains("--spell DICT")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("words.txt"));
}

}  // namespace

/*
 * Runs the spell checker, the spelling session and the own-words file against tiny dictionaries
 * written to a temporary folder, and against the installed en_US where there is one. The fixture
 * points DICPATH at its folder and writes tiny_en first; a test that needs other dictionaries
 * writes them before it builds a checker by name or path. Words travel as start and length spans,
 * which two helpers turn back into text for comparing. Later tests hand a checker to a session,
 * tell it which lines to expect, then compare its findings and its count of lookups with what one
 * checker alone gives.
 */
#include "spell_checker.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "page_check.h"
#include "page_findings.h"
#include "page_text_scan.h"
#include "spelling_oracle.h"
#include "spelling_session.h"
#include "test_fixtures.h"
#include "test_support.h"
#include "tiny_dictionaries.h"

namespace {

using grave::Error;
using grave::SpellChecker;
using grave::WordSpan;
using grave::test::readBytes;
using grave::test::TinyDictionary;
using grave::test::writeBytes;
using grave::test::writeDictionary;

// DICPATH names only the test's folder while a test runs.
class SpellCheckerTest : public grave::test::TempFolderTest {
  protected:
    // The folder has to be known before DICPATH can name it, and tiny_en is in place before the
    // test body runs, so a body can build its checker straight away.
    void SetUp() override {
        folder = path(QStringLiteral("dicts"));
        dictionaryPath.emplace("DICPATH", folder.toLocal8Bit());
        writeDictionary(folder, grave::test::tinyEnglish());
    }
    // Cuts each reported span out of the line: for "The wardne kept the keys" the span {4, 6}
    // becomes "wardne". Comparing texts keeps the expectations readable, but hides a repeated
    // word's position.
    QStringList unknown(const SpellChecker& checker, const QString& line) {
        QStringList words;
        for (const WordSpan& span : checker.unknownWords(line))
            words << line.mid(span.start, span.length);
        return words;
    }
    // Same cutting for the spans the checker takes to be words at all, known or not. What it
    // passes over, such as a number, never reaches the list.
    QStringList words(const SpellChecker& checker, const QString& line) {
        QStringList result;
        for (const WordSpan& span : checker.words(line))
            result << line.mid(span.start, span.length);
        return result;
    }

    // Set in SetUp. Tests write further dictionaries here, or overwrite tiny_en, before they build
    // the checker that is to read them.
    QString folder;
    // Optional because its value depends on the folder, which exists only from SetUp on; it ends
    // with the fixture.
    std::optional<grave::test::ScopedEnvironment> dictionaryPath;
};

TEST_F(SpellCheckerTest, FindsUnknownWordsAndSuggests) {
    const SpellChecker checker(QStringLiteral("tiny_en"));
    EXPECT_EQ(checker.name(), QStringLiteral("tiny_en"));
    EXPECT_EQ(checker.encoding(), QStringLiteral("UTF-8"));
    const QString line = QStringLiteral("The wardne kept the keys");
    // Spans count QString units from 0: "The " fills 0 to 3, so the word starts at 4 and is 6
    // long.
    EXPECT_EQ(checker.unknownWords(line), (std::vector<WordSpan>{{4, 6}}));
    EXPECT_TRUE(checker.isKnown(QStringLiteral("wardens")));  // by the affix rule
    // The ending is accepted once: "wardens" is warden plus s, and a second s makes no word.
    EXPECT_FALSE(checker.isKnown(QStringLiteral("wardenss")));
    const QStringList suggested = checker.suggestions(QStringLiteral("wardne"), 5);
    // An assertion that stops the test, since first() on an empty list is not allowed.
    ASSERT_FALSE(suggested.isEmpty());
    EXPECT_EQ(suggested.first(), QStringLiteral("warden"));
    // A limit of 0 means no suggestions, not an unlimited number of them.
    EXPECT_TRUE(checker.suggestions(QStringLiteral("wardne"), 0).isEmpty());
}

// One line of page text and the words expected from it, in the order they stand on the line.
struct WordsCase {
    const char* name;
    QString line;
    QStringList words;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the type. Without it
// a failing case would be shown as raw bytes instead of its name.
void PrintTo(const WordsCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture is already a test class, so only the parameter half of GoogleTest's TestWithParam is
// added; a second test base would make the class ambiguous.
class WordsTableTest : public SpellCheckerTest, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(WordsTableTest, SplitsALineIntoWords) {
    const SpellChecker checker(QStringLiteral("tiny_en"));
    EXPECT_EQ(words(checker, GetParam().line), GetParam().words);
}

// Where a word ends shows best in "warden's'": the inner apostrophe stays, the closing one goes.
// Being listed does not mean being known: "wardne" is a word here although it is misspelled. In
// the French line "Où" and "clés" drop out for ù and é, while "sont" and "les" use plain letters
// and stay. Single initials such as "E." are passed over too.
INSTANTIATE_TEST_SUITE_P(
    Table, WordsTableTest,
    ::testing::Values(
        WordsCase{"alignment_marks", "*Centred +text", {"Centred", "text"}},
        WordsCase{"right_aligned", "+kept by Edda ", {"kept", "by", "Edda"}},
        WordsCase{"numbers_and_punctuation", "Row 12: (no year) 1990, 3.5!", {"Row", "no", "year"}},
        WordsCase{"inner_apostrophes", "don't 'quoted' warden's'", {"don't", "quoted", "warden's"}},
        WordsCase{"typographic_apostrophe", QStringLiteral("don\u2019t"), {"don\u2019t"}},
        WordsCase{"hyphen_splits", "well-kept", {"well", "kept"}},
        // Letters with digits are codes and numbers, not words to flag.
        WordsCase{"letters_with_digits", "B2 x86 BA21 2nd 1990s gate", {"gate"}},
        // Cyrillic is another language's script: left alone, the rest checked.
        WordsCase{"other_script", QStringLiteral("the Гравмур book"), {"the", "book"}},
        // Letters the dictionary never uses: that word is another
        // language's, the others on the line are still checked.
        WordsCase{"foreign_letters", QStringLiteral("Où sont les clés"), {"sont", "les"}},
        WordsCase{"one_accented_word",
                  QStringLiteral("The wardne drank café"),
                  {"The", "wardne", "drank"}},
        WordsCase{"initials", "+E. M. Fenn", {"Fenn"}}, WordsCase{"empty", "", {}}));

TEST_F(SpellCheckerTest, TryLettersBelongToTheAlphabet) {
    // No word of tiny_fr holds "r" or "u", its TRY line does; none has "ß".
    writeDictionary(folder, grave::test::tinyFrench());
    // Built after the files are written. In "rue" the r and u count only through the TRY line, and
    // the word is kept without being in the list; "Straße" falls out through ß alone.
    const SpellChecker checker(QStringLiteral("tiny_fr"));
    EXPECT_EQ(words(checker, QStringLiteral("rue Straße maison")),
              (QStringList{QStringLiteral("rue"), QStringLiteral("maison")}));
}

// The letters of a UTF-8 word list, two and four bytes long among them;
// what follows "/" or a tab on a line is flags and morphology, not letters.
TEST_F(SpellCheckerTest, LettersOfAUtf8WordListBelongToTheAlphabet) {
    // The first line is the word count. Ж follows a slash and ñ follows a tab, so neither may
    // enter the alphabet. The last word is one character outside the basic plane: four bytes in
    // UTF-8, and two units in a QString.
    writeDictionary(folder,
                    {"tiny_utf8", "SET UTF-8\nTRY ab\n",
                     QStringLiteral("4\ncafé/Ж\nnaïve\tpo:ñ\r\nгрб\n\U0001D49C\n").toUtf8()});
    const SpellChecker checker(QStringLiteral("tiny_utf8"));
    // "naïf" is not in the list, but its letters all come from "café" and "naïve". "Жук" falls out
    // through Ж, "гриб" through и and "aña" through ñ, which shows that flags and morphology added
    // no letters.
    EXPECT_EQ(words(checker, QStringLiteral("Café naïf Жук гриб aña")),
              (QStringList{QStringLiteral("Café"), QStringLiteral("naïf")}));
    // The list has "грб" in small letters only; its capitals belong to the same alphabet.
    EXPECT_EQ(words(checker, QStringLiteral("ГРБ грб")),
              (QStringList{QStringLiteral("ГРБ"), QStringLiteral("грб")}));
}

TEST_F(SpellCheckerTest, InstalledEnglishFlagsAWordBesideAnAccentedOne) {
    // The system folders are still searched after DICPATH, so an installed en_US can be found from
    // inside this fixture. An empty path means that it was not.
    if (SpellChecker::findDictionary(QStringLiteral("en_US")).isEmpty())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const SpellChecker checker(QStringLiteral("en_US"));
    // "é" is among en_US's TRY letters, so "café" is an English word to it,
    // and one it spells "cafe"; either way "wardne" is flagged.
    const QStringList flagged = unknown(checker, QStringLiteral("The wardne drank café"));
    // Stops here when nothing is flagged, because the next line takes the first entry.
    ASSERT_FALSE(flagged.isEmpty());
    EXPECT_EQ(flagged.first(), QStringLiteral("wardne"));
    EXPECT_FALSE(flagged.contains(QStringLiteral("drank")));
    // "BA21" and "2nd" mix letters with digits and are never put to the dictionary; the plain
    // words of the line are known, so nothing is left to flag.
    EXPECT_EQ(unknown(checker, QStringLiteral("Gate BA21 opens on the 2nd")), QStringList{});
}

TEST_F(SpellCheckerTest, TypographicApostropheIsTheDictionarysOwn) {
    const SpellChecker checker(QStringLiteral("tiny_en"));
    // Splitting leaves U+2019 inside the word, as the table above shows, so isKnown has to treat
    // it like the straight apostrophe or each "don’t" on a page would be flagged.
    EXPECT_TRUE(checker.isKnown(QStringLiteral("don\u2019t")));
    EXPECT_TRUE(checker.isKnown(QStringLiteral("don't")));
}

// Words and suggestions pass through the encoding the .aff declares.
struct EncodingCase {
    TinyDictionary dictionary;
    // The unknown word must be spelled with letters the dictionary uses, as "cafe" is beside
    // "café". One with a foreign letter would be passed over as another language's, and the test
    // would get an empty list instead of that word.
    QString encoding, known, unknown, suggestion;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.dictionary.name;
}

class EncodingTableTest : public SpellCheckerTest,
                          public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingTableTest, ConvertsWordsAndSuggestions) {
    const EncodingCase& c = GetParam();
    // For the tiny_en case this writes again what SetUp already wrote; for the others it adds a
    // second dictionary beside it.
    writeDictionary(folder, c.dictionary);
    const SpellChecker checker(QString::fromLatin1(c.dictionary.name));
    EXPECT_EQ(checker.encoding(), c.encoding);
    EXPECT_TRUE(checker.isKnown(c.known));
    EXPECT_FALSE(checker.isKnown(c.unknown));
    // Putting the known word first checks that spans count characters, not encoded bytes: in "café
    // cafe" the second word starts at 5, while in UTF-8 bytes it would start at 6 and be cut
    // wrongly.
    EXPECT_EQ(unknown(checker, c.known + QStringLiteral(" ") + c.unknown), QStringList{c.unknown});
    // Only asks that the right word is among the five, not that it leads them, and prints the list
    // when it is missing.
    EXPECT_TRUE(checker.suggestions(c.unknown, 5).contains(c.suggestion))
        << checker.suggestions(c.unknown, 5).join(u',').toStdString();
    // A word the encoding cannot hold is no word of the dictionary's.
    EXPECT_FALSE(checker.isKnown(c.known + QStringLiteral("\u4E00")));
}

// Each unknown word is one edit from its suggestion: a swap in "lantren", one changed letter in
// "cafe" and "дон". That keeps the suggestion within easy reach whatever the encoding.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingTableTest,
    ::testing::Values(EncodingCase{grave::test::tinyEnglish(), "UTF-8", "lantern", "lantren",
                                   "lantern"},
                      EncodingCase{grave::test::tinyFrench(), "ISO8859-1", QStringLiteral("café"),
                                   QStringLiteral("cafe"), QStringLiteral("café")},
                      EncodingCase{grave::test::tinyRussian(), "KOI8-R", QStringLiteral("дом"),
                                   QStringLiteral("дон"), QStringLiteral("дом")}));

TEST_F(SpellCheckerTest, OwnWordsAreKnownCapitalisedAndInCapitals) {
    SpellChecker checker(QStringLiteral("tiny_en"));
    EXPECT_FALSE(checker.isKnown(QStringLiteral("Gravemoor")));
    // Blanks around a word are not part of it, and a null string among the words must not disturb
    // the others.
    checker.addOwnWords({QStringLiteral("Gravemoor"), QStringLiteral("  wight "), QString()});
    EXPECT_TRUE(checker.isKnown(QStringLiteral("Gravemoor")));
    // An own word is known as written, with a first capital and all in capitals. So "wight" also
    // covers "Wight", but "wIght" is none of the three forms.
    EXPECT_TRUE(checker.isKnown(QStringLiteral("GRAVEMOOR")));
    EXPECT_FALSE(checker.isKnown(QStringLiteral("gravemoor")));  // a name keeps its capital
    EXPECT_TRUE(checker.isKnown(QStringLiteral("wight")));
    EXPECT_TRUE(checker.isKnown(QStringLiteral("Wight")));
    EXPECT_FALSE(checker.isKnown(QStringLiteral("wIght")));
    // Words can still be added after the checker has answered questions, and count from the next
    // question on.
    checker.addOwnWord(QStringLiteral("Oswin"));
    // The contrast matters: "Brother" is flagged on the same line, so "Oswin" is missing from the
    // list because it was added, not because the line was passed over.
    EXPECT_TRUE(unknown(checker, QStringLiteral("Brother Oswin")).contains("Brother"));
    EXPECT_FALSE(unknown(checker, QStringLiteral("Brother Oswin")).contains("Oswin"));
}

TEST_F(SpellCheckerTest, FindsDictionariesByNameInOrderOrByPath) {
    // A second folder later in DICPATH: the first one's dictionary wins.
    const QString later = dir.filePath(QStringLiteral("later"));
    // Same name and affix file as the fixture's dictionary but a single different word, so whether
    // "shadow" or "lantern" is known tells which of the two files was read.
    TinyDictionary shadow = grave::test::tinyEnglish();
    shadow.words = "1\nshadow\n";
    writeDictionary(later, shadow);
    writeDictionary(later, grave::test::tinyFrench());
    // Replaces the value the fixture set. Folders are separated by a colon and searched in the
    // order given.
    qputenv("DICPATH", (folder + QStringLiteral(":") + later).toLocal8Bit());
    // Compares just the first two entries, because the system folders come after those of DICPATH.
    EXPECT_EQ(SpellChecker::dictionaryFolders().mid(0, 2), (QStringList{folder, later}));
    EXPECT_TRUE(SpellChecker::dictionaryFolders().contains(QStringLiteral("/usr/share/hunspell")));
    const QStringList installed = SpellChecker::installedDictionaries();
    EXPECT_TRUE(installed.contains(QStringLiteral("tiny_en")));
    EXPECT_TRUE(installed.contains(QStringLiteral("tiny_fr")));
    // Both folders hold a tiny_en, yet the name is listed once: a later one is hidden by the
    // first, not offered as a second choice.
    EXPECT_EQ(installed.count(QStringLiteral("tiny_en")), 1);
    EXPECT_EQ(SpellChecker::findDictionary(QStringLiteral("tiny_en")),
              folder + QStringLiteral("/tiny_en.dic"));
    EXPECT_TRUE(SpellChecker(QStringLiteral("tiny_en")).isKnown(QStringLiteral("lantern")));

    // A path to a .dic, its .aff beside it.
    const QString path = later + QStringLiteral("/tiny_en.dic");
    // A path is taken as it stands and skips the search, which is how the hidden dictionary of the
    // later folder can still be opened.
    EXPECT_EQ(SpellChecker::findDictionary(path), path);
    const SpellChecker byPath(path);
    EXPECT_TRUE(byPath.isKnown(QStringLiteral("shadow")));
    EXPECT_FALSE(byPath.isKnown(QStringLiteral("lantern")));

    // A .dic without its .aff is no dictionary.
    writeBytes(later + QStringLiteral("/lone.dic"), "1\nlone\n");
    EXPECT_FALSE(SpellChecker::installedDictionaries().contains(QStringLiteral("lone")));
    EXPECT_TRUE(SpellChecker::findDictionary(QStringLiteral("lone")).isEmpty());
}

// One way for a dictionary to fail, with the exact message expected. The name serves as the label
// in the test output.
struct BadCase {
    const char* name;
    const char* ask;  // "DIR/" stands for the test's dictionary folder
    // A null affix means that no files are written, for cases where the dictionary is not there at
    // all. An empty literal is not null, so the words of "empty_dic" still become a file of no
    // bytes.
    QByteArray affix, words;
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadDictionaryTest : public SpellCheckerTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDictionaryTest, SaysWhatIsWrong) {
    const BadCase& c = GetParam();
    // Tests for null, not for empty, to keep "write nothing" apart from "write an empty file".
    if (!c.affix.isNull()) {
        writeBytes(folder + QStringLiteral("/bad.aff"), c.affix);
        writeBytes(folder + QStringLiteral("/bad.dic"), c.words);
    }
    // The temporary folder's path is known only at run time, so the table uses a marker, replaced
    // here in what is asked for and below in the message.
    const QString ask = QString::fromUtf8(c.ask).replace(QStringLiteral("DIR/"), folder + "/");
    try {
        SpellChecker checker(ask);
        // Reached only when the constructor did not throw; it marks the test as failed instead of
        // letting it pass in silence.
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8(c.message).replace(QStringLiteral("DIR/"), folder + "/"));
    }
}

// A name and a path that lead nowhere share one message, which repeats what was asked for. The
// other cases find their files and fail on reading: the count must be the first line of the .dic,
// so "word" in its place and a file without lines get the same complaint.
INSTANTIATE_TEST_SUITE_P(
    Table, BadDictionaryTest,
    ::testing::Values(
        BadCase{"unknown_name", "xx_XX", QByteArray(), QByteArray(),
                "unknown dictionary \"xx_XX\""},
        BadCase{"missing_path", "DIR/none.dic", QByteArray(), QByteArray(),
                "unknown dictionary \"DIR/none.dic\""},
        BadCase{"unknown_encoding", "bad", "SET NO-SUCH-CODE\n", "1\nword\n",
                "cannot read dictionary \"bad\": unsupported encoding \"NO-SUCH-CODE\""},
        BadCase{"no_word_count", "bad", "SET UTF-8\n", "word\nother\n",
                "cannot read dictionary \"bad\": DIR/bad.dic does not start with the count of "
                "its words"},
        BadCase{"empty_dic", "bad", "SET UTF-8\n", "",
                "cannot read dictionary \"bad\": DIR/bad.dic does not start with the count of "
                "its words"}));

TEST_F(SpellCheckerTest, UnreadableDictionaryIsAClearMessage) {
    writeDictionary(folder, grave::test::tinyFrench());
    const QString dic = folder + QStringLiteral("/tiny_fr.dic");
    // Clears every permission bit. The folder can still be listed, so the dictionary is found and
    // the failure comes from reading it: the message is "cannot read", not "unknown".
    QFile::setPermissions(dic, QFileDevice::Permissions());
    // Permission bits do not hold root back, so under root the file opens and the case cannot be
    // set up.
    if (QFile(dic).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running as root";
    try {
        SpellChecker checker(QStringLiteral("tiny_fr"));
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        // Checks the beginning only; the reason that follows is not pinned down here.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("cannot read dictionary \"tiny_fr\": ")))
            << e.message().toStdString();
    }
}

struct PreferredCase {
    QStringList installed;
    const char* locale;
    const char* chosen;
};

// Needs neither folder nor DICPATH: the installed names are passed in, so the choice depends on
// the arguments alone.
class PreferredDictionaryTest : public ::testing::TestWithParam<PreferredCase> {};

TEST_P(PreferredDictionaryTest, ThatOfTheUsersLanguageElseEnglish) {
    EXPECT_EQ(
        grave::preferredDictionary(GetParam().installed, QString::fromLatin1(GetParam().locale)),
        QString::fromLatin1(GetParam().chosen));
}

// An exact locale wins, and an encoding suffix like ".UTF-8" does not count. Then the language
// decides: "ru_UA" gets ru_RU and "de_AT" gets de. Otherwise English steps in, en_US before en_GB
// even when en_GB is listed first, and en_AU when neither is there.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferredDictionaryTest,
    ::testing::Values(PreferredCase{{"en_US", "ru_RU"}, "ru_RU", "ru_RU"},
                      PreferredCase{{"en_US", "ru_RU"}, "ru_RU.UTF-8", "ru_RU"},
                      PreferredCase{{"en_US", "ru_RU"}, "ru_UA", "ru_RU"},
                      PreferredCase{{"de", "en_US"}, "de_AT", "de"},
                      PreferredCase{{"en_GB", "en_US", "ru_RU"}, "fr_FR", "en_US"},
                      PreferredCase{{"en_GB", "ru_RU"}, "C", "en_GB"},
                      PreferredCase{{"en_AU", "ru_RU"}, "C", "en_AU"},
                      PreferredCase{{"ru_RU"}, "de_DE", ""}, PreferredCase{{}, "en_US", ""}));

TEST_F(SpellCheckerTest, OwnWordsFileBesideTheTextFile) {
    const QString texts = dir.filePath(QStringLiteral("texts/text.txt"));
    // Worked out from the text file's path alone; neither file nor folder exists yet at this
    // point.
    const QString words = grave::ownWordsPath(texts);
    EXPECT_EQ(words, dir.filePath(QStringLiteral("texts/words.txt")));
    QDir().mkpath(dir.filePath(QStringLiteral("texts")));
    // A file that is not there counts as a list without words, not as an error, so a first use
    // needs no preparation.
    EXPECT_TRUE(grave::readOwnWords(words).isEmpty());

    grave::addOwnWordToFile(words, QStringLiteral("Gravemoor"));
    grave::addOwnWordToFile(words, QStringLiteral("Гравмур"));
    // Each call adds one line at the end, in UTF-8 and closed by a line break, and leaves the
    // earlier words in place.
    EXPECT_EQ(readBytes(words), QStringLiteral("Gravemoor\nГравмур\n").toUtf8());
    // A file without a final line break, a byte-order mark, CR LF and blank lines.
    writeBytes(words,
               "\xEF\xBB\xBF"
               "Edda\r\n\r\n  Fenn  \r\nOswin");
    // The mark must not stick to "Edda", and blanks, carriage returns and empty lines must not
    // become part of words. In the literal above the mark stands apart because after \xBF the
    // letters of "Edda" would be read as further hex digits.
    EXPECT_EQ(grave::readOwnWords(words), (QStringList{"Edda", "Fenn", "Oswin"}));
    // The file now ends in "Oswin" without a line break, so one has to go in first; otherwise the
    // two would be read back as a single word, "OswinMarrow".
    grave::addOwnWordToFile(words, QStringLiteral("Marrow"));
    EXPECT_EQ(grave::readOwnWords(words), (QStringList{"Edda", "Fenn", "Oswin", "Marrow"}));

    // A lone E9 byte is é in Latin-1, but in UTF-8 it opens a three-byte sequence that the line
    // break cannot continue. Reading must throw instead of returning a damaged word.
    writeBytes(words, "caf\xE9\n");
    try {
        grave::readOwnWords(words);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        // The message leads with the file's path, so the user can tell which file to mend.
        EXPECT_TRUE(e.message().startsWith(words + QStringLiteral(": ")))
            << e.message().toStdString();
    }
}

// Edits between two words (a letter changed, added, dropped, or two
// neighbours swapped), capitals aside: how far a suggestion is.
int editDistance(const QString& a, const QString& b) {
    // Lower case on both sides, so that "sont" to "Mont" is one changed letter and the capital
    // adds nothing.
    const QString x = a.toLower(), y = b.toLower();
    const qsizetype n = x.size(), m = y.size();
    // d[i][j] holds the edits that turn the first i letters of x into the first j of y. The extra
    // row and column stand for the empty beginning, which also covers empty words.
    std::vector<std::vector<int>> d(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    // Against nothing, i letters cost i removals; the next line does the same for additions.
    for (qsizetype i = 0; i <= n; ++i) d[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][std::size_t(j)] = int(j);
    // Rows and columns are filled upwards, because each cell reads cells above it, to its left and
    // up to two steps back.
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const auto I = std::size_t(i), J = std::size_t(j);
            // The three choices are dropping a letter of x, adding one of y, or pairing the two
            // last letters, which is free when they are equal.
            int best = std::min({d[I - 1][J] + 1, d[I][J - 1] + 1,
                                 d[I - 1][J - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            // A swap of neighbours costs 1 instead of two changes. For "nothnig" and "nothing" at
            // i = j = 6 the pairs "ni" and "in" cross, so the cell becomes d[4][4] + 1 = 1. The
            // test for more than one letter keeps the indexes from going below 0. A swapped pair
            // is not edited again: "ca" to "abc" counts 3.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                best = std::min(best, d[I - 2][J - 2] + 1);
            d[I][J] = best;
        }
    return d[std::size_t(n)][std::size_t(m)];
}

// Keeps the suggestions more than two edits away, in their order, so an empty result means that
// the whole list is near.
QStringList farSuggestions(const QString& word, const QStringList& suggestions) {
    QStringList far;
    for (const QString& s : suggestions)
        if (editDistance(word, s) > 2) far << s;
    return far;
}

using Depth = SpellChecker::SuggestionDepth;

TEST(EditDistanceTest, CountsEditsAndSwaps) {
    EXPECT_EQ(editDistance(QStringLiteral("nothnig"), QStringLiteral("nothing")), 1);
    // Hunspell may suggest splitting a word in two. The space counts as one added letter, so such
    // a split is near.
    EXPECT_EQ(editDistance(QStringLiteral("wardne"), QStringLiteral("ward ne")), 1);
    EXPECT_EQ(editDistance(QStringLiteral("sont"), QStringLiteral("Mont")), 1);
    // An accented letter is a letter of its own: dropping é is one edit here, and changing é to o
    // is one edit in the next line.
    EXPECT_EQ(editDistance(QStringLiteral("passées"), QStringLiteral("passes")), 1);
    EXPECT_EQ(editDistance(QStringLiteral("clés"), QStringLiteral("clos")), 1);
    EXPECT_EQ(editDistance(QStringLiteral("recieve"), QStringLiteral("receive")), 1);
    EXPECT_EQ(editDistance(QStringLiteral("definately"), QStringLiteral("definitely")), 1);
    // These two pairs share many letters but in other places, which is the kind of guess the
    // n-gram pass makes and the limit of two has to catch.
    EXPECT_GT(editDistance(QStringLiteral("lantren"), QStringLiteral("tremolant")), 2);
    EXPECT_GT(editDistance(QStringLiteral("gardien"), QStringLiteral("gabardine")), 2);
}

// The affix file as a dictionary may have it: its own suggestion limits,
// first or last, behind a byte-order mark, with CR LF line ends.
struct AffixCase {
    const char* name;
    // Text placed around tiny_en's own affix file, to try limits and a byte-order mark at either
    // end.
    QByteArray before, after;
    // Turns each line end of the joined file into CR LF, the added lines included.
    bool crlf;
};

void PrintTo(const AffixCase& c, std::ostream* os) {
    *os << c.name;
}

class QuickAffixTest : public SpellCheckerTest, public ::testing::WithParamInterface<AffixCase> {
  protected:
    void SetUp() override {
        // The base has to run first: it names the folder and writes the plain tiny_en, which is
        // then overwritten with this case's affix file.
        SpellCheckerTest::SetUp();
        TinyDictionary english = grave::test::tinyEnglish();
        english.affix = GetParam().before + english.affix + GetParam().after;
        // Done after joining, so that the line ends inside the added text are converted as well.
        if (GetParam().crlf) english.affix.replace("\n", "\r\n");
        dic = writeDictionary(folder, english);
    }
    // Path of the .dic just written, for opening the same dictionary by path instead of by name.
    QString dic;
};

// "lntrn" is no edit or two from "lantern": only Hunspell's n-gram pass,
// which quick suggestions leave out, finds it.
TEST_P(QuickAffixTest, QuickLeavesOutTheFarGuessesAndKeepsTheAffixRules) {
    // The full checker shows that the far guess can be had from this very dictionary; without
    // that, the empty quick list below would prove nothing.
    const SpellChecker full(QStringLiteral("tiny_en"));
    EXPECT_EQ(full.suggestionDepth(), Depth::Full);
    EXPECT_EQ(full.suggestions(QStringLiteral("lntrn"), 5), QStringList{QStringLiteral("lantern")});

    const SpellChecker quick(QStringLiteral("tiny_en"), Depth::Quick);
    EXPECT_EQ(quick.suggestionDepth(), Depth::Quick);
    EXPECT_EQ(quick.suggestions(QStringLiteral("lntrn"), 5), QStringList{});
    // Hunspell keeps the first of two definitions of a limit and stops
    // reading the .aff at the second: the file's own limit would win, or
    // the rest of the file would be cut off.
    EXPECT_TRUE(quick.isKnown(QStringLiteral("wardens")));
    EXPECT_FALSE(quick.isKnown(QStringLiteral("lntrn")));
    // "wardens" exists only through the affix rule, so suggesting it shows that quick mode still
    // has the rules of the .aff. value(0) gives an empty string for an empty list, where first()
    // would not be allowed.
    EXPECT_EQ(quick.suggestions(QStringLiteral("wardnes"), 5).value(0), QStringLiteral("wardens"));
    // For a near misspelling the two depths must agree on the whole list, not just on its first
    // entry.
    EXPECT_EQ(quick.suggestions(QStringLiteral("wardne"), 5), full.suggestions("wardne", 5));
    EXPECT_EQ(quick.suggestions(QStringLiteral("qiuck"), 5), QStringList{QStringLiteral("quick")});

    // A copy, for another thread, suggests as its original.
    const std::unique_ptr<SpellChecker> copy = quick.copy();
    // The depth has to travel with the copy, or threads would answer the same word differently.
    EXPECT_EQ(copy->suggestionDepth(), Depth::Quick);
    EXPECT_EQ(copy->suggestions(QStringLiteral("lntrn"), 5), QStringList{});
    EXPECT_TRUE(copy->isKnown(QStringLiteral("wardens")));

    // The same dictionary asked for by the path of its .dic.
    const SpellChecker byPath(dic, Depth::Quick);
    // Opening by path goes another way to the same files, so the depth and the near suggestions
    // are checked once more.
    EXPECT_EQ(byPath.suggestionDepth(), Depth::Quick);
    EXPECT_EQ(byPath.suggestions(QStringLiteral("lntrn"), 5), QStringList{});
    EXPECT_EQ(byPath.suggestions(QStringLiteral("wardnes"), 5),
              quick.suggestions(QStringLiteral("wardnes"), 5));
}

// In the last case the file stops right after the 3, with no line break: a line appended to that
// as it stands would run into the number. The CR LF case lacks its final line break too.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickAffixTest,
    ::testing::Values(AffixCase{"plain", "", "", false},
                      AffixCase{"own_limits_last", "", "MAXNGRAMSUGS 4\nMAXCPDSUGS 2\n", false},
                      AffixCase{"own_limits_first", "MAXCPDSUGS 2\nMAXNGRAMSUGS 4\n", "", false},
                      AffixCase{"behind_byte_order_mark", "\xEF\xBB\xBFMAXNGRAMSUGS 4\n", "",
                                false},
                      AffixCase{"crlf", "", "MAXNGRAMSUGS 4", true},
                      AffixCase{"no_final_line_break", "", "MAXCPDSUGS 3", false}));

// Quick suggestions read the installed files and change nothing: no byte,
// no time, no file beside them, no file left open.
TEST_F(SpellCheckerTest, QuickLeavesTheDictionaryFilesAsTheyAre) {
    TinyDictionary english = grave::test::tinyEnglish();
    // A limit of the file's own is what would tempt quick mode to alter the file, so the check is
    // made with one present.
    english.affix += "MAXNGRAMSUGS 4\n";
    writeDictionary(folder, english);
    const QDir dicts(folder);
    // Hidden files are listed too, so a temporary file left under a dotted name would show up.
    const QStringList files = dicts.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QString aff = folder + QStringLiteral("/tiny_en.aff");
    const QDateTime modified = QFileInfo(aff).lastModified();
    // On Linux this folder has one entry for each open descriptor of the process. Listing it opens
    // one as well, but both listings do, so it cancels out. The system filter is needed to see
    // pipes, sockets and devices.
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    // Taken before the checker exists, so that whatever it leaves open shows as a difference.
    const QStringList before = openFiles();
    {
        const SpellChecker quick(QStringLiteral("tiny_en"), Depth::Quick);
        ASSERT_EQ(quick.suggestionDepth(), Depth::Quick);
        // Compared while the checker is still alive; after the block its destructor could have
        // closed a file it had held all along.
        EXPECT_EQ(openFiles(), before);
    }
    EXPECT_EQ(readBytes(aff), english.affix);
    // Equal bytes are not enough: a file rewritten with the same content would pass the line
    // before and fail here.
    EXPECT_EQ(QFileInfo(aff).lastModified(), modified);
    EXPECT_EQ(dicts.entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

struct InstalledQuickCase {
    const char* word;
    QStringList first;     // the suggestions it starts with
    QStringList includes;  // others among the suggestions, anywhere
};

void PrintTo(const InstalledQuickCase& c, std::ostream* os) {
    *os << c.word;
}

// Uses the installed dictionary and no temporary folder. One checker serves all cases of the
// table, so the large dictionary is loaded once.
class InstalledQuickTest : public ::testing::TestWithParam<InstalledQuickCase> {
  protected:
    // Runs once before the first case. Without en_US the pointer stays null instead of the
    // constructor throwing.
    static void SetUpTestSuite() {
        if (!SpellChecker::findDictionary(QStringLiteral("en_US")).isEmpty())
            quick = new SpellChecker(QStringLiteral("en_US"), Depth::Quick);
    }
    static void TearDownTestSuite() {
        delete quick;
        // Deleting null does nothing, so a skipped suite passes through here too; the reset keeps
        // a stale pointer from being taken for a checker.
        quick = nullptr;
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, which is why the body may use the
        // pointer without a check.
        if (!quick) GTEST_SKIP() << "hunspell-en-us is not installed";
    }
    static inline SpellChecker* quick = nullptr;
};

// The installed English dictionary's near suggestions: the right word
// first, and nothing more than two edits away.
TEST_P(InstalledQuickTest, SuggestsTheNearWords) {
    const InstalledQuickCase& c = GetParam();
    const QString word = QString::fromUtf8(c.word);
    ASSERT_EQ(quick->suggestionDepth(), Depth::Quick);
    const QStringList suggested = quick->suggestions(word, 15);
    // Compares as many leading suggestions as the row names. A row that names none compares two
    // empty lists and leaves the checking to the lines below.
    EXPECT_EQ(suggested.mid(0, c.first.size()), c.first) << suggested.join(u',').toStdString();
    for (const QString& other : c.includes)
        EXPECT_TRUE(suggested.contains(other)) << other.toStdString();
    EXPECT_EQ(farSuggestions(word, suggested), QStringList{});
    // A row with neither list filled, like "cimetière", expects no suggestions at all. "sont"
    // names some under includes and so does not come here.
    if (c.first.isEmpty() && c.includes.isEmpty()) {
        EXPECT_EQ(suggested, QStringList{});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InstalledQuickTest,
                         ::testing::Values(InstalledQuickCase{"wardne", {"warden"}, {"warned"}},
                                           InstalledQuickCase{"nothnig", {"nothing"}, {}},
                                           InstalledQuickCase{"gardien", {"garden"}, {}},
                                           InstalledQuickCase{"walkked", {"walked"}, {}},
                                           InstalledQuickCase{"recieve", {"receive"}, {}},
                                           InstalledQuickCase{"definately", {"definitely"}, {}},
                                           InstalledQuickCase{"sont", {}, {"son", "tons", "snot"}},
                                           // Only an n-gram guess ("cimetidine") is anywhere near.
                                           InstalledQuickCase{"cimetière", {}, {}}),
                         [](const ::testing::TestParamInfo<InstalledQuickCase>& info) {
                             // Test names may hold only letters, digits and underscores, so a word
                             // with è, whose first UTF-8 byte is C3, gets a fixed name. Names must
                             // also be unique: a second accented row would clash with the first.
                             return std::string(info.param.word).find('\xC3') == std::string::npos
                                        ? std::string(info.param.word)
                                        : std::string("accented");
                         });

// Glyphane's menu asks about one word at a time and keeps the full list:
// the far guesses of the n-gram pass are there, and only there.
TEST_F(SpellCheckerTest, FullSuggestionsKeepTheFarGuesses) {
    if (SpellChecker::findDictionary(QStringLiteral("en_US")).isEmpty())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const SpellChecker full(QStringLiteral("en_US"));
    const SpellChecker quick(QStringLiteral("en_US"), Depth::Quick);
    EXPECT_EQ(full.suggestionDepth(), Depth::Full);
    for (const QString& word : {QStringLiteral("gardien"), QStringLiteral("lantren")}) {
        const QStringList fullList = full.suggestions(word, 15);
        const QStringList quickList = quick.suggestions(word, 15);
        // Full must have at least one far guess and quick none; checking one side alone would not
        // show that the depth makes the difference.
        EXPECT_FALSE(farSuggestions(word, fullList).isEmpty()) << fullList.join(u',').toStdString();
        EXPECT_TRUE(farSuggestions(word, quickList).isEmpty())
            << quickList.join(u',').toStdString();
        // The near ones lead both lists.
        ASSERT_FALSE(quickList.isEmpty());
        EXPECT_EQ(fullList.value(0), quickList.value(0));
    }
    // The quick table expects an empty list for this same word, so what full finds here comes from
    // the pass that quick leaves out.
    EXPECT_FALSE(full.suggestions(QStringLiteral("cimetière"), 15).isEmpty());
}

// A session looks up quick suggestions on its own thread up to many words:
// a second handle costs more than they do.
TEST_F(SpellCheckerTest, SessionSharesOutQuickSuggestionsOnlyWhenMany) {
    const grave::SpellingSession full(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 3);
    const grave::SpellingSession quick(
        std::make_unique<SpellChecker>(QStringLiteral("tiny_en"), Depth::Quick), 3);
    // The two sessions differ only in the depth of their checker, so the threshold follows from
    // the checker handed over.
    EXPECT_EQ(full.parallelWords(), grave::SpellingSession::kParallelWords);
    EXPECT_EQ(quick.parallelWords(), grave::SpellingSession::kParallelQuickWords);
    EXPECT_GT(grave::SpellingSession::kParallelQuickWords, grave::SpellingSession::kParallelWords);
}

TEST_F(SpellCheckerTest, FindingsNameTheLineWordAndSuggestions) {
    grave::SpellingSession session(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 3);
    // Borrowed from the session, which owns the checker, so it can be used only as long as the
    // session lives.
    const SpellChecker& checker = session.checker();
    std::vector<grave::ScannedLine> lines(3);
    // The file lines are 4, 5 and 7, with a gap, so a finding that reported the index in the list
    // instead of the file's line would fail.
    lines[0].fileLine = 4;
    lines[0].text = QStringLiteral("*The wardne kept");
    lines[1].fileLine = 5;
    lines[1].text = QStringLiteral("the grave");
    lines[2].fileLine = 7;
    lines[2].text = QStringLiteral("+xqzv wardne");
    const std::vector<grave::Finding> findings = session.findings(3, lines);
    // The lines below index into the list, so a wrong count has to stop the test here.
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].line, 4);
    EXPECT_EQ(findings[0].page, 3);
    EXPECT_EQ(findings[0].kind, grave::FindingKind::UnknownWord);
    // Counted from 0 with the alignment mark included: "*" is at 0, "The " fills 1 to 4, the word
    // starts at 5.
    EXPECT_EQ(findings[0].column, 5);
    EXPECT_EQ(findings[0].length, 6);
    EXPECT_TRUE(findings[0].message.startsWith(QStringLiteral("unknown word \"wardne\" (warden")))
        << findings[0].message.toStdString();
    EXPECT_EQ(findings[1].line, 7);
    // With nothing to suggest, the message ends after the word, without empty brackets.
    EXPECT_EQ(findings[1].message, QStringLiteral("unknown word \"xqzv\""));
    EXPECT_EQ(findings[2].message, findings[0].message);
    EXPECT_LE(checker.suggestions(QStringLiteral("wardne"), 3).size(), 3);
    // Without suggestions.
    grave::SpellingSession plain(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 0);
    // The same lines with a limit of 0: even "wardne", which has suggestions, is reported bare.
    EXPECT_EQ(plain.findings(3, lines)[0].message, QStringLiteral("unknown word \"wardne\""));
}

// What a findings list shows of a page's unknown words: what a session
// without suggestions finds, the lines numbered from 1.
TEST_F(SpellCheckerTest, UnknownWordFindingsOfAPageHaveNoSuggestions) {
    const QStringList text{QStringLiteral("the grave"), QStringLiteral("*The wardne kept xqzv")};
    std::vector<grave::ScannedLine> lines(2);
    for (int i = 0; i < 2; ++i) {
        // unknownWordFindings gets plain text and numbers the lines itself from 1; the session's
        // lines must carry the same numbers for the two results to be equal.
        lines[std::size_t(i)].fileLine = i + 1;
        lines[std::size_t(i)].text = text[i];
    }
    grave::SpellingSession plain(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 0);
    const std::vector<grave::Finding> findings =
        grave::unknownWordFindings(7, text, plain.checker());
    EXPECT_TRUE(grave::sameFindings(findings, plain.findings(7, lines)));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].line, 2);
    EXPECT_EQ(findings[0].message, QStringLiteral("unknown word \"wardne\""));
    EXPECT_TRUE(grave::unknownWordFindings(7, {text[0]}, plain.checker()).empty());
}

// Many pages repeating the same unknown names look each one up once.
TEST_F(SpellCheckerTest, SessionLooksUpEachWordOnceAcrossPages) {
    grave::SpellingSession session(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 3);
    // 92 pages of one line each, every one with the same three unknown words: 276 findings in all.
    std::vector<std::vector<grave::ScannedLine>> pages(92, std::vector<grave::ScannedLine>(1));
    for (std::size_t page = 0; page < pages.size(); ++page) {
        pages[page][0].fileLine = int(page) * 3 + 2;
        pages[page][0].text = QStringLiteral("the wardne kept Edda's xqzv");
        // All pages are announced before any findings are asked for, so the session can gather the
        // repeated words first.
        session.expect(pages[page]);
    }
    // The reference for one page, made without the session's store. Page and line differ between
    // pages, so only the messages are compared below.
    const std::vector<grave::Finding> expected =
        grave::test::plainSpellingFindings(5, pages[5], session.checker(), 3);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const std::vector<grave::Finding> findings = session.findings(int(page), pages[page]);
        ASSERT_EQ(findings.size(), 3u);
        EXPECT_EQ(findings[0].page, int(page));
        EXPECT_EQ(findings[0].line, int(page) * 3 + 2);
        for (std::size_t i = 0; i < findings.size(); ++i)
            EXPECT_EQ(findings[i].message, expected[i].message);
    }
    EXPECT_TRUE(expected[0].message.startsWith(QStringLiteral("unknown word \"wardne\" (warden")))
        << expected[0].message.toStdString();
    // Three lookups served all the pages. "xqzv" counts as well, so even a word that may have no
    // suggestions is not looked up again.
    EXPECT_EQ(session.lookups(), 3);
    // A word no page named is looked up when asked, then kept.
    EXPECT_EQ(session.suggestions(QStringLiteral("lantren")).value(0), QStringLiteral("lantern"));
    // Asked a second time only for its effect on the count, which goes from 3 to 4 and not to 5.
    session.suggestions(QStringLiteral("lantren"));
    EXPECT_EQ(session.lookups(), 4);
}

// Enough new words to share them among the pool's threads: each gets the
// suggestions one checker alone gives it, in the order of the lines.
TEST_F(SpellCheckerTest, SessionInParallelSuggestsAsOneCheckerDoes) {
    std::vector<grave::ScannedLine> lines;
    // Four first letters by seven second ones give 28 different words such as "wardaan", seven to
    // a line, followed by words that are known.
    for (char a = 'a'; a < 'e'; ++a) {
        grave::ScannedLine line;
        line.fileLine = int(lines.size()) + 1;
        for (char b = 'a'; b < 'h'; ++b)
            line.text +=
                QStringLiteral("ward") + QLatin1Char(a) + QLatin1Char(b) + QStringLiteral("n ");
        line.text += QStringLiteral("kept the grave");
        lines.push_back(line);
    }
    // A checker of its own, so the reference owes nothing to the session's threads or store.
    const SpellChecker alone(QStringLiteral("tiny_en"));
    const std::vector<grave::Finding> expected =
        grave::test::plainSpellingFindings(0, lines, alone, 3);
    // Guards the purpose of the test: with fewer unknown words than the threshold the session
    // would not share them out, and the comparison would say nothing about threads.
    ASSERT_GE(int(expected.size()), grave::SpellingSession::kParallelWords);

    grave::SpellingSession session(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 3);
    session.expect(lines);
    const std::vector<grave::Finding> findings = session.findings(0, lines);
    ASSERT_EQ(findings.size(), expected.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        // Compared position by position, so suggestions that came back in another order or went to
        // the wrong word would show.
        EXPECT_EQ(findings[i].message, expected[i].message);
        EXPECT_EQ(findings[i].line, expected[i].line);
        EXPECT_EQ(findings[i].column, expected[i].column);
    }
    // The words are all different, so there is one lookup for each finding: none is missed or done
    // twice by two threads.
    EXPECT_EQ(session.lookups(), int(expected.size()));
}

TEST_F(SpellCheckerTest, SessionWithoutSuggestionsLooksNothingUp) {
    grave::SpellingSession session(std::make_unique<SpellChecker>(QStringLiteral("tiny_en")), 0);
    std::vector<grave::ScannedLine> lines(1);
    lines[0].text = QStringLiteral("the wardne");
    // Announcing lines must not start lookups either when the limit is 0, since their results
    // would never be shown.
    session.expect(lines);
    const std::vector<grave::Finding> findings = session.findings(0, lines);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, QStringLiteral("unknown word \"wardne\""));
    EXPECT_EQ(session.lookups(), 0);
}

}  // namespace

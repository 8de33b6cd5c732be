#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace grave {

struct Finding;

// A word of a line: where it starts in the line's text and how long it is
// (UTF-16 indexes).
struct WordSpan {
    int start = 0;
    int length = 0;
    bool operator==(const WordSpan&) const = default;
};

// Spelling with a Hunspell dictionary, and the translation's own words.
//
// A word is a run of letters (and of the dictionary's WORDCHARS) with
// apostrophes inside it; the alignment marks at a line's start, numbers,
// letters with digits ("BA21", "2nd"), punctuation and lone letters
// (initials) are not words. A word with a letter outside the dictionary's
// alphabet (the letters of its words and its TRY letters) is another
// language's and is not checked: Cyrillic for an English dictionary, or
// "où" beside English words on the same line, which are.
class SpellChecker {
  public:
    // How far suggestions look. Full takes every pass the dictionary
    // allows, the n-gram and compound guesses included (tens of
    // milliseconds a word): for one word a user asked about. Quick keeps
    // the near words only (a letter changed, added, dropped or swapped, a
    // word split, the .aff's REP and MAP pairs), under a millisecond a word:
    // for lists of many words.
    enum class SuggestionDepth { Full, Quick };

    // Opens the dictionary named `nameOrPath`: a name found in the
    // dictionary folders, or the path of a .dic with its .aff beside it.
    // Throws grave::Error for a dictionary not found ("unknown dictionary
    // "NAME"") or one that cannot be read. The dictionary's files are only
    // read, whatever the depth.
    explicit SpellChecker(const QString& nameOrPath, SuggestionDepth depth = SuggestionDepth::Full);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // As the dictionary was asked for.
    const QString& name() const;
    // The encoding the .aff declares with SET ("UTF-8", "KOI8-R", ...).
    const QString& encoding() const;
    // Quick only when it took: where the system cannot hand Hunspell an
    // amended .aff in memory, the dictionary opens as it is, Full.
    SuggestionDepth suggestionDepth() const;

    // The words of `line` to check.
    std::vector<WordSpan> words(const QString& line) const;
    bool isKnown(const QString& word) const;
    // The words of `line` neither the dictionary nor the own words know.
    std::vector<WordSpan> unknownWords(const QString& line) const;
    // Up to `count` of the dictionary's suggestions for `word`.
    QStringList suggestions(const QString& word, int count) const;

    // Another checker of the same dictionary, depth and own words, with its own
    // Hunspell handle (a handle is not safe to share between threads).
    // Reads the dictionary again.
    std::unique_ptr<SpellChecker> copy() const;

    // Words the translation uses that the dictionary lacks (names, terms).
    void addOwnWords(const QStringList& words);
    void addOwnWord(const QString& word);

    // Where dictionaries are looked for by name, in order: each folder of
    // DICPATH, ~/.local/share/hunspell, /usr/share/hunspell and
    // /usr/share/myspell/dicts.
    static QStringList dictionaryFolders();
    // The names of the dictionaries in those folders (a .dic with its .aff
    // beside it), sorted.
    static QStringList installedDictionaries();
    // The .dic of `nameOrPath`; empty when there is none.
    static QString findDictionary(const QString& nameOrPath);

  private:
    struct Impl;
    SpellChecker(const SpellChecker& other, std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

// The dictionary to use when none was chosen: the one of the user's
// `localeName` ("ru_RU", "de_AT.UTF-8") or of its language, else English,
// else none (empty).
QString preferredDictionary(const QStringList& installed, const QString& localeName);

// words.txt beside `textFile`: the translation's own words.
QString ownWordsPath(const QString& textFile);
// The words of an own-words file (UTF-8, one word a line); none when it
// does not exist. Throws grave::Error when it cannot be read.
QStringList readOwnWords(const QString& path);
// Adds `word` as a line of its own to the own-words file, creating it;
// written safely. Throws grave::Error when it cannot be written.
void addOwnWordToFile(const QString& path, const QString& word);

// The finding for an unknown word: `unknown word "WORD" (sugg1, sugg2)`,
// or without the brackets when there is no suggestion.
Finding unknownWordFinding(int line, int page, const WordSpan& span, const QString& word,
                           const QStringList& suggestions);

// The unknown words of a page's `lines` (numbered from 1), each a finding
// on its line without suggestions: what a findings list shows of them.
std::vector<Finding> unknownWordFindings(int page, const QStringList& lines,
                                         const SpellChecker& spelling);

}  // namespace grave

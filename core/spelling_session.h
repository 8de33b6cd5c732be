#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "spell_checker.h"

namespace grave {

struct Finding;
struct ScannedLine;

// The spelling of one run over many pages (check, report): one dictionary,
// and each unknown word's suggestions looked up once however many pages
// repeat it. Full suggestions are slow (tens of milliseconds a word, far
// more than the rest of a check), so many new words are looked up on the
// thread pool, one Hunspell handle a thread; quick ones rarely pay for the
// second handle.
class SpellingSession {
  public:
    // Up to `suggestionCount` suggestions a word (0: none).
    SpellingSession(std::unique_ptr<SpellChecker> checker, int suggestionCount);
    ~SpellingSession();
    SpellingSession(const SpellingSession&) = delete;
    SpellingSession& operator=(const SpellingSession&) = delete;

    const SpellChecker& checker() const { return *checker_; }
    int suggestionCount() const { return suggestionCount_; }

    // Names the lines findings will be asked for later, so that their new
    // unknown words are looked up together, in parallel when there are at
    // least parallelWords() of them, on the next call of findings().
    void expect(const std::vector<ScannedLine>& lines);
    // The suggestions of `word`, from the cache or looked up now.
    QStringList suggestions(const QString& word);
    // The unknown words of `lines` of `page`, each a finding on its line
    // with its suggestions, in the order of the lines.
    std::vector<Finding> findings(int page, const std::vector<ScannedLine>& lines);

    // How many words were looked up (not taken from the cache) so far.
    int lookups() const { return lookups_; }

    // New words below this many are looked up on the calling thread: a
    // second handle costs a read of the dictionary (50-90 ms for en_US),
    // about as much as two words' full suggestions. (A lock around one
    // handle would gain nothing: the suggestions are the work.)
    static constexpr int kParallelWords = 8;
    // The same for quick suggestions, under a millisecond a word: on two
    // busy cores a thousand words took as long with a second handle as
    // without, three thousand 16% less.
    static constexpr int kParallelQuickWords = 1000;
    // kParallelWords or kParallelQuickWords, as the checker suggests.
    int parallelWords() const;

  private:
    void lookUp(const QStringList& words);

    QStringList expected_;
    QSet<QString> expectedSet_;

    std::unique_ptr<SpellChecker> checker_;
    int suggestionCount_ = 0;
    QHash<QString, QStringList> suggested_;
    int lookups_ = 0;
};

}  // namespace grave

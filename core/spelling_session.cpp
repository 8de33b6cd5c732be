/*
 * Turns the unknown words of scanned lines into findings with suggestions, looking each distinct
 * word up once and keeping the answer for the session. Words announced through expect() wait in a
 * queue; the next findings() call looks them all up in one batch, then builds its results from the
 * stored answers. A word nobody announced is still looked up, singly, when its finding is made.
 */
#include "spelling_session.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <latch>

#include "page_check.h"
#include "page_text_scan.h"

namespace grave {

// A negative count becomes 0, which turns lookups off: findings then carry no suggestions.
SpellingSession::SpellingSession(std::unique_ptr<SpellChecker> checker, int suggestionCount)
    : checker_(std::move(checker)), suggestionCount_(std::max(suggestionCount, 0)) {}

SpellingSession::~SpellingSession() = default;

int SpellingSession::parallelWords() const {
    return checker_->suggestionDepth() == SpellChecker::SuggestionDepth::Quick ? kParallelQuickWords
                                                                               : kParallelWords;
}

void SpellingSession::expect(const std::vector<ScannedLine>& lines) {
    if (suggestionCount_ == 0) return;
    for (const ScannedLine& line : lines) {
        for (const WordSpan& span : checker_->unknownWords(line.text)) {
            const QString word = line.text.mid(span.start, span.length);
            // The set keeps repeats out of the queue, while the list keeps the order the words
            // were met in.
            if (suggested_.contains(word) || expectedSet_.contains(word)) continue;
            expectedSet_.insert(word);
            expected_.append(word);
        }
    }
}

void SpellingSession::lookUp(const QStringList& words) {
    const int count = int(words.size());
    if (count == 0) return;
    std::vector<QStringList> results(static_cast<std::size_t>(count));
    QThreadPool* pool = QThreadPool::globalInstance();
    // With 8 pool threads and a batch of 100 that reaches the threshold, 7 helpers start and the
    // calling thread is the eighth; a single word gets none.
    const int helpers = count >= parallelWords() ? std::min(pool->maxThreadCount(), count) - 1 : 0;
    // Each thread, this one included, takes the next word not taken yet;
    // a helper starts once it has read its own copy of the dictionary.
    std::atomic<int> next{0};
    // The atomic counter gives each index to one thread, so the result slots need no lock.
    const auto work = [&](const SpellChecker& checker) {
        for (int i = next++; i < count; i = next++)
            results[std::size_t(i)] = checker.suggestions(words[i], suggestionCount_);
    };
    std::latch done(helpers > 0 ? helpers : 0);
    for (int h = 0; h < helpers; ++h) {
        pool->start([&] {
            // A copy that cannot be made leaves the words to the others.
            if (next.load() < count) {
                try {
                    const std::unique_ptr<SpellChecker> own = checker_->copy();
                    work(*own);
                } catch (...) {
                }
            }
            // Counted down even after a failed copy, or the wait below would never end.
            done.count_down();
        });
    }
    work(*checker_);
    // The helpers use this function's locals by reference, so it cannot read the results or return
    // before they finish.
    done.wait();
    for (int i = 0; i < count; ++i) suggested_.insert(words[i], std::move(results[std::size_t(i)]));
    lookups_ += count;
}

QStringList SpellingSession::suggestions(const QString& word) {
    if (suggestionCount_ == 0) return {};
    auto found = suggested_.constFind(word);
    if (found == suggested_.constEnd()) {
        lookUp({word});
        found = suggested_.constFind(word);
    }
    return *found;
}

std::vector<Finding> SpellingSession::findings(int page, const std::vector<ScannedLine>& lines) {
    if (!expected_.isEmpty()) {
        lookUp(expected_);
        expected_.clear();
        expectedSet_.clear();
    }
    std::vector<Finding> result;
    for (const ScannedLine& line : lines) {
        for (const WordSpan& span : checker_->unknownWords(line.text)) {
            const QString word = line.text.mid(span.start, span.length);
            result.push_back(
                unknownWordFinding(line.fileLine, page, span, word, suggestions(word)));
        }
    }
    return result;
}

}  // namespace grave

/*
 * Checks how matches of a text search are counted over all pages and how a step leads from one
 * place to the next match. SearchAll fills the results for every page and SearchPage replaces
 * those of one page; Count, Pages, Summary, Position and Step then answer from what was found. The
 * page being edited is passed beside the stored texts, and its lines take the place of the stored
 * ones. The last test follows which pages are searched again when texts or search change.
 */
#include "match_steps.h"

#include <gtest/gtest.h>

namespace {

using grave::MatchSteps;
using grave::PageTexts;
using grave::TextMatch;
using grave::TextSearch;

// "cat" twice on page 3 (line 0 and line 2), once on pages 10 and 92.
PageTexts catTexts() {
    PageTexts texts;
    // Ignoring case there are five matches: columns 2, 0 and 4 on page index 2, column 0 on index
    // 9 and column 4 on index 91. The capital in "Cat" is found only when case is ignored.
    texts[2] = {QStringLiteral("a cat"), QStringLiteral("dog"), QStringLiteral("cat cat")};
    texts[9] = {QStringLiteral("Cat")};
    texts[91] = {QStringLiteral("no"), QStringLiteral("the cat")};
    return texts;
}

// Page and line count from 0; the default length is that of "cat".
TextMatch at(int page, int line, qsizetype start, qsizetype length = 3) {
    return {page, line, start, length};
}

TEST(MatchStepsTest, CountsAndSaysWhereAMatchStands) {
    const TextSearch search(QStringLiteral("cat"), {.ignoreCase = true});
    MatchSteps steps;
    EXPECT_EQ(steps.Summary(), QStringLiteral("No matches"));
    // The last two arguments are the edited page and its lines. Page 0 has no stored text either,
    // so here they change nothing.
    steps.SearchAll(search, catTexts(), 0, {});
    EXPECT_EQ(steps.Count(), 5);
    EXPECT_EQ(steps.Pages(), 3);
    EXPECT_EQ(steps.Summary(), QStringLiteral("5 matches on 3 pages"));
    // Positions count from 1 in page and line order. Three matches on page index 2 come first,
    // which makes this the fourth; 0 is kept for a place where no match starts.
    EXPECT_EQ(steps.Position(at(9, 0, 0)), 4);
    EXPECT_EQ(steps.Summary(steps.Position(at(9, 0, 0))),
              QStringLiteral("4 of 5 matches on 3 pages"));
    EXPECT_EQ(steps.Position(at(9, 0, 1)), 0) << "not a match";

    // The page being edited counts as the box holds it, not as stored.
    steps.SearchAll(search, catTexts(), 9, {QStringLiteral("cat cat cat")});
    // Three on page index 2, three in the edited lines, one on page index 91.
    EXPECT_EQ(steps.Count(), 7);
    // Emptying one page takes away its match and the page itself from the totals, while the other
    // pages keep their results.
    steps.SearchPage(search, 91, {});
    EXPECT_EQ(steps.Summary(), QStringLiteral("6 matches on 2 pages"));
    steps.SearchPage(search, 2, {});
    steps.SearchPage(search, 9, {QStringLiteral("cat")});
    // With one match left both nouns turn singular.
    EXPECT_EQ(steps.Summary(steps.Position(at(9, 0, 0))), QStringLiteral("1 of 1 match on 1 page"));
    steps.Clear();
    EXPECT_EQ(steps.Count(), 0);
    EXPECT_TRUE(steps.OnPage(2).empty());
}

TEST(MatchStepsTest, StepsOnWithinAPageThenToTheNextPageAndRound) {
    const TextSearch search(QStringLiteral("cat"), {.ignoreCase = true});
    MatchSteps steps;
    steps.SearchAll(search, catTexts(), 0, {});
    // Without strictly a match that starts exactly at the given place counts, so column 2 finds
    // the match at column 2. With it the search goes past that place, which is what keeps repeated
    // steps from standing still.
    const struct {
        const char* name;
        int page, line;
        qsizetype column;
        bool forward, strictly;
        TextMatch expected;
    } cases[] = {
        {"from the page's start", 2, 0, 0, true, false, at(2, 0, 2)},
        {"at a match itself", 2, 0, 2, true, false, at(2, 0, 2)},
        {"past the match selected", 2, 0, 2, true, true, at(2, 2, 0)},
        {"on along the line", 2, 2, 0, true, true, at(2, 2, 4)},
        {"to the next page with one", 2, 2, 4, true, true, at(9, 0, 0)},
        {"from a page without any", 40, 0, 0, true, false, at(91, 1, 4)},
        {"round from page 92 to page 1", 91, 1, 4, true, true, at(2, 0, 2)},
        {"back along the line", 2, 2, 4, false, true, at(2, 2, 0)},
        {"back to the line before", 2, 2, 0, false, true, at(2, 0, 2)},
        {"back to the page before, its last", 9, 0, 0, false, true, at(2, 2, 4)},
        {"back round from page 1 to page 92", 2, 0, 2, false, true, at(91, 1, 4)},
    };
    for (const auto& c : cases) {
        const std::optional<TextMatch> step =
            steps.Step(c.page, c.line, c.column, c.forward, c.strictly);
        ASSERT_TRUE(step.has_value()) << c.name;
        EXPECT_EQ(*step, c.expected)
            << c.name << ": page " << step->page << " line " << step->line << " at " << step->start;
    }
}

TEST(MatchStepsTest, OneMatchInAllComesRoundToItselfAndNoneGivesNothing) {
    PageTexts texts;
    texts[5] = {QStringLiteral("only here")};
    MatchSteps steps;
    steps.SearchAll(TextSearch(QStringLiteral("here")), texts, 0, {});
    // The only match is also the next and the previous one: the step goes round all pages and ends
    // where it began.
    EXPECT_EQ(steps.Step(5, 0, 5, true, true), at(5, 0, 5, 4));
    EXPECT_EQ(steps.Step(5, 0, 5, false, true), at(5, 0, 5, 4));
    steps.SearchAll(TextSearch(QStringLiteral("nowhere")), texts, 0, {});
    EXPECT_FALSE(steps.Step(5, 0, 0, true, false).has_value());
    EXPECT_FALSE(steps.Step(0, 0, 0, false, false).has_value());
}

}  // namespace

namespace {

// The matches of a page whose text has not changed are kept for the same
// search; any change of its text, or another search, finds them again.
TEST(MatchStepsTest, SearchesAgainOnlyPagesWhoseTextChanged) {
    const TextSearch search(QStringLiteral("cat"), {.ignoreCase = true});
    PageTexts texts = catTexts();
    MatchSteps steps;
    steps.SearchAll(search, texts, 0, {});
    // The counter tells how many pages the latest SearchAll had to search; the first time that is
    // all of them, empty pages included.
    EXPECT_EQ(steps.PagesSearched(), grave::kPageCount);
    steps.SearchAll(search, texts, 0, {});
    EXPECT_EQ(steps.PagesSearched(), 0);
    EXPECT_EQ(steps.Count(), 5);

    // The changes add up, since texts keeps each one: 3+2+1 = 6, then 3+2+2 = 7, then 4 without
    // page index 2, then 6 with the two in "catcat".
    const struct {
        const char* name;
        int page;
        QStringList lines;
        qint64 count;
    } changes[] = {
        {"a line changed in place", 9, {QStringLiteral("CAT cat")}, 6},
        {"a line added", 91, {QStringLiteral("no"), QStringLiteral("the cat"), "cat"}, 7},
        {"a page emptied", 2, {}, 4},
        {"a page that had none", 40, {QStringLiteral("catcat")}, 6},
    };
    for (const auto& c : changes) {
        texts[std::size_t(c.page)] = c.lines;
        steps.SearchAll(search, texts, 0, {});
        EXPECT_EQ(steps.PagesSearched(), 1) << c.name;
        EXPECT_EQ(steps.Count(), c.count) << c.name;
    }
    // The same text in a list of its own is the same text.
    PageTexts copied;
    // Building each string from its characters gives it memory of its own, so only a comparison of
    // the contents can find the pages equal.
    for (int page = 0; page < grave::kPageCount; ++page)
        for (const QString& line : texts[std::size_t(page)])
            copied[std::size_t(page)] << QString(line.data(), line.size());
    steps.SearchAll(search, copied, 0, {});
    EXPECT_EQ(steps.PagesSearched(), 0);

    // The page being edited counts as the box holds it.
    steps.SearchAll(search, texts, 40, {QStringLiteral("dog")});
    // The edited "dog" replaces "catcat", which takes 6 down to 4; the next search with the stored
    // text brings them back.
    EXPECT_EQ(steps.PagesSearched(), 1);
    EXPECT_EQ(steps.Count(), 4);
    steps.SearchAll(search, texts, 0, {});
    EXPECT_EQ(steps.Count(), 6);

    // Another pattern or other options: every page again.
    steps.SearchAll(TextSearch(QStringLiteral("cat")), texts, 0, {});
    EXPECT_EQ(steps.PagesSearched(), grave::kPageCount);
    // Case counts now, so "CAT" drops out: one on page index 9, two on 91, two on 40.
    EXPECT_EQ(steps.Count(), 5);
    steps.SearchAll(TextSearch(QStringLiteral("cat"), {.wholeWord = true}), texts, 0, {});
    EXPECT_EQ(steps.PagesSearched(), grave::kPageCount);
    // As whole words the two in "catcat" drop out as well.
    EXPECT_EQ(steps.Count(), 3);
    // A page searched alone with another search does not keep the others'.
    steps.SearchPage(search, 9, texts[9]);
    steps.SearchAll(search, texts, 0, {});
    EXPECT_EQ(steps.PagesSearched(), grave::kPageCount - 1);
    EXPECT_EQ(steps.Count(), 6);
    // Clear forgets the kept matches too, not only the totals.
    steps.Clear();
    steps.SearchAll(search, texts, 0, {});
    EXPECT_EQ(steps.PagesSearched(), grave::kPageCount);
}

}  // namespace

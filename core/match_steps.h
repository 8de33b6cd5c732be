#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "page_text_store.h"
#include "text_search.h"

namespace grave {

// The matches of one search over the 92 page texts, kept page by page so
// that typing in one page searches that page again and no other, and the
// steps from match to match: on within a page, on to the next page with a
// match, and round from the last page to the first.
class MatchSteps {
  public:
    // Every page searched again: `texts`, with `current`'s text being
    // `currentLines` (the text as being edited).
    void SearchAll(const TextSearch& search, const PageTexts& texts, int current,
                   const QStringList& currentLines);
    // Page `page` searched again, its text being `lines`.
    void SearchPage(const TextSearch& search, int page, const QStringList& lines);
    // No search: no matches.
    void Clear();

    const std::vector<TextMatch>& OnPage(int page) const;
    qint64 Count() const { return count_; }
    int Pages() const { return pages_; }

    // The match after the place (`line`, `column`) of `page` (at it too,
    // unless `strictly`), or before it when not `forward`. Past the page's
    // last match it goes on to the next page with one, round from page 92
    // to page 1, and so back to `page` itself.
    std::optional<TextMatch> Step(int page, int line, qsizetype column, bool forward,
                                  bool strictly) const;
    // The place of `match` among all, from 1; 0 when it is none of them.
    qint64 Position(const TextMatch& match) const;
    // "3 of 17 matches on 9 pages" with a `position`, else "17 matches on
    // 9 pages"; "No matches" when there are none.
    QString Summary(qint64 position = 0) const;

  private:
    void recount();

    std::array<std::vector<TextMatch>, kPageCount> pages_by_{};
    qint64 count_ = 0;
    int pages_ = 0;
};

}  // namespace grave

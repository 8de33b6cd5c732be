#pragma once

#include <QSyntaxHighlighter>
#include <vector>

#include "page_findings.h"
#include "page_text_box.h"

namespace grave {
class SpellChecker;
}

// Marks in the page text box where the page loses something: a character
// without a glyph underlined, the part of a line the text area cuts shaded,
// a line after the 12th greyed. Formats only: the text, its wrapping and the
// box's lines stay as they are. With a spell checker, also the words it does
// not know, with an underline of their own; each block is checked as it is
// formatted, so typing checks only the block typed in.
class PageTextMarks : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    explicit PageTextMarks(PageTextBox* box);

    // Marks `marks`, whose lines are the box's lines at `places`. Only the
    // blocks whose marks change are formatted again.
    void setMarks(const std::vector<grave::TextMark>& marks,
                  const std::vector<PageTextBox::LinePlace>& places);

    bool hasMarks() const { return hasMarks_; }

    // A match of the find bar: characters of a block, the one selected
    // drawn stronger.
    struct FoundMark {
        int block = 0;
        int start = 0;
        int length = 0;
        bool current = false;
        bool operator==(const FoundMark&) const = default;
    };
    // Marks the find bar's matches on show. They are the box's extra
    // selections, not formats: a new set changes no block's layout, and
    // only the places whose marks changed are painted again.
    void setFoundMarks(const std::vector<FoundMark>& marks);

    // The format property set on an unknown word's characters.
    static constexpr int UnknownWordProperty = QTextFormat::UserProperty + 1;
    // Checks the words with `spelling` (null: not at all) and formats every
    // block again; also when the words it knows have changed.
    void setSpelling(const grave::SpellChecker* spelling);
    const grave::SpellChecker* spelling() const { return spelling_; }

  protected:
    void highlightBlock(const QString& text) override;

  private:
    void followEdit(int position, int removed, int added);
    void markLosses(const QString& text);

    struct BlockMark {
        int start = 0;
        int length = 0;
        grave::TextMarkKind kind = grave::TextMarkKind::MissingGlyph;
        bool operator==(const BlockMark&) const = default;
    };
    // By block number.
    std::vector<std::vector<BlockMark>> blocks_;
    bool hasMarks_ = false;
    PageTextBox* box_;
    // The find bar's matches as last marked.
    std::vector<FoundMark> found_;
    bool foundMoved_ = false;
    const grave::SpellChecker* spelling_ = nullptr;
    int blockCount_ = 0;
};

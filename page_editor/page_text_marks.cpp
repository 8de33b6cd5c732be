#include "page_text_marks.h"

#include <QColor>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "spell_checker.h"

PageTextMarks::PageTextMarks(PageTextBox* box)
    : QSyntaxHighlighter(static_cast<QObject*>(box)), box_(box) {
    // Connected before the highlighter itself, so that an edit moves the
    // marks before the edited block is formatted.
    connect(box->document(), &QTextDocument::contentsChange, this, &PageTextMarks::followEdit);
    setDocument(box->document());
    blockCount_ = document()->blockCount();
}

void PageTextMarks::followEdit(int position, int removed, int added) {
    // The found marks' cursors moved with the text: the same marks set
    // again are no longer those on show.
    if (removed > 0 || added > 0) foundMoved_ = true;
    // Typing inside one block moves the marks after it along, as the check
    // would; the next setMarks then finds them in place and need not format
    // the block again, which would repaint the whole box. Anything else is
    // left to setMarks.
    const int blockCount = document()->blockCount();
    const bool sameBlocks = blockCount == blockCount_;
    blockCount_ = blockCount;
    const QTextBlock block = document()->findBlock(position);
    if (!sameBlocks || !block.isValid() || std::size_t(block.blockNumber()) >= blocks_.size() ||
        !block.contains(position + added))
        return;
    const int at = position - block.position();
    const int shift = added - removed;
    for (BlockMark& mark : blocks_[std::size_t(block.blockNumber())]) {
        if (mark.start >= at + removed)
            mark.start += shift;
        else if (mark.kind == grave::TextMarkKind::PastLast && at >= mark.start &&
                 at <= mark.start + mark.length)
            mark.length = std::max(0, mark.length + shift);
    }
}

void PageTextMarks::setMarks(const std::vector<grave::TextMark>& marks,
                             const std::vector<PageTextBox::LinePlace>& places) {
    std::vector<std::vector<BlockMark>> blocks(std::size_t(document()->blockCount()));
    for (const grave::TextMark& mark : marks) {
        if (mark.line < 0 || std::size_t(mark.line) >= places.size()) continue;
        const PageTextBox::LinePlace& place = places[std::size_t(mark.line)];
        if (place.block < 0 || std::size_t(place.block) >= blocks.size()) continue;
        blocks[std::size_t(place.block)].push_back(
            {place.start + mark.column, mark.length, mark.kind});
    }
    // A block keeps the formats it was last given until it is formatted
    // again, so those whose marks are unchanged are left alone: typing on a
    // clean page formats nothing.
    std::swap(blocks_, blocks);
    hasMarks_ = !marks.empty();
    blockCount_ = document()->blockCount();
    // Formatting a block again says the document's contents changed, though
    // its text has not; the box's owner would take it for an edit.
    const QSignalBlocker quiet(document());
    const std::vector<BlockMark> none;
    for (std::size_t i = 0; i < std::max(blocks.size(), blocks_.size()); ++i) {
        const std::vector<BlockMark>& before = i < blocks.size() ? blocks[i] : none;
        const std::vector<BlockMark>& now = i < blocks_.size() ? blocks_[i] : none;
        if (before != now) rehighlightBlock(document()->findBlockByNumber(int(i)));
    }
}

void PageTextMarks::setFoundMarks(const std::vector<FoundMark>& marks) {
    if (marks == found_ && !foundMoved_) return;
    found_ = marks;
    foundMoved_ = false;
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(qsizetype(marks.size()));
    QTextDocument* text = document();
    for (const FoundMark& mark : marks) {
        const QTextBlock block = text->findBlockByNumber(mark.block);
        if (!block.isValid() || mark.start < 0 || mark.start + mark.length > block.length())
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(block);
        selection.cursor.setPosition(block.position() + mark.start);
        selection.cursor.setPosition(block.position() + mark.start + mark.length,
                                     QTextCursor::KeepAnchor);
        // A background of its own over any other, the underlines kept.
        selection.format.setBackground(mark.current ? QColor(0xFF, 0x96, 0x32)
                                                    : QColor(0xFF, 0xF0, 0x60));
        selections.push_back(std::move(selection));
    }
    box_->setExtraSelections(selections);
}

void PageTextMarks::setSpelling(const grave::SpellChecker* spelling) {
    spelling_ = spelling;
    const QSignalBlocker quiet(document());
    rehighlight();
}

void PageTextMarks::highlightBlock(const QString& text) {
    markLosses(text);
    if (!spelling_) return;
    // A wave of its own colour (Qt's SpellCheckUnderline style is drawn as
    // nothing by some styles); a missing glyph's mark stays on top.
    for (const grave::WordSpan& word : spelling_->unknownWords(text)) {
        for (int i = word.start; i < word.start + word.length; ++i) {
            QTextCharFormat format = this->format(i);
            if (format.underlineStyle() != QTextCharFormat::WaveUnderline) {
                format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
                format.setUnderlineColor(QColor(0x20, 0x60, 0xD0));
            }
            format.setProperty(UnknownWordProperty, true);
            setFormat(i, 1, format);
        }
    }
}

void PageTextMarks::markLosses(const QString& text) {
    const int number = currentBlock().blockNumber();
    if (number < 0 || std::size_t(number) >= blocks_.size()) return;
    // Shading and greying first, so that an underline keeps them.
    for (const BlockMark& mark : blocks_[std::size_t(number)]) {
        if (mark.kind == grave::TextMarkKind::MissingGlyph) continue;
        QTextCharFormat format;
        if (mark.kind == grave::TextMarkKind::PastLast)
            format.setForeground(QColor(0x90, 0x90, 0x90));
        else if (mark.kind == grave::TextMarkKind::Conflict)
            format.setBackground(QColor(0xFF, 0xC0, 0xD8));
        else
            format.setBackground(QColor(0xFF, 0xD8, 0xA8));
        setFormat(mark.start, mark.length, format);
    }
    for (const BlockMark& mark : blocks_[std::size_t(number)]) {
        if (mark.kind != grave::TextMarkKind::MissingGlyph) continue;
        for (int i = mark.start; i < mark.start + mark.length && i < text.size(); ++i) {
            QTextCharFormat format = this->format(i);
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            format.setUnderlineColor(Qt::red);
            setFormat(i, 1, format);
        }
    }
}

#include "page_text_marks.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

PageTextMarks::PageTextMarks(PageTextBox* box) : QSyntaxHighlighter(box->document()) {}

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
    const std::vector<BlockMark> none;
    for (std::size_t i = 0; i < std::max(blocks.size(), blocks_.size()); ++i) {
        const std::vector<BlockMark>& before = i < blocks.size() ? blocks[i] : none;
        const std::vector<BlockMark>& now = i < blocks_.size() ? blocks_[i] : none;
        if (before != now) rehighlightBlock(document()->findBlockByNumber(int(i)));
    }
}

void PageTextMarks::highlightBlock(const QString& text) {
    const int number = currentBlock().blockNumber();
    if (number < 0 || std::size_t(number) >= blocks_.size()) return;
    // Shading and greying first, so that an underline keeps them.
    for (const BlockMark& mark : blocks_[std::size_t(number)]) {
        if (mark.kind == grave::TextMarkKind::MissingGlyph) continue;
        QTextCharFormat format;
        if (mark.kind == grave::TextMarkKind::PastLast)
            format.setForeground(QColor(0x90, 0x90, 0x90));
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

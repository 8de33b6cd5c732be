#include "page_renderer.h"

#include <algorithm>

#include "bitmap_font.h"

namespace grave {

qint64 centredColumn(qint64 width) {
    return (kTextAreaWidth - width) / 2 + 1;
}

// One column further right than the width alone would put it, so the line's
// last pixel column falls on column 224, just outside the text area.
qint64 rightAlignedColumn(qint64 width) {
    return kTextAreaWidth + 1 - width;
}

namespace {

// One loop for drawing and measuring, so the check's widths are the
// renderer's.
qint64 walkLine(const QString& text, qsizetype start, const BitmapFont& font, TBitmap32* line,
                std::vector<qint64>* columns = nullptr) {
    const std::vector<TBitmap32>& glyphs = font.Glyphs();
    qint64 x = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (columns) columns->push_back(x);
        const char16_t c = text[i].unicode();
        if (c == u' ') {
            x += kSpaceAdvance;
            continue;
        }
        const int k = font.GlyphIndex(c);
        if (k < 0) continue;
        const TBitmap32& glyph = glyphs[std::size_t(k)];
        if (line && x < line->Width()) glyph.DrawTo(*line, int(x), 0);
        x += glyph.Width();
    }
    return x;
}

int clampColumn(qint64 column) {
    return int(std::clamp<qint64>(column, -kTextAreaWidth, kTextAreaWidth));
}

}  // namespace

qint64 composeLine(const QString& text, qsizetype start, const BitmapFont& font, TBitmap32& line) {
    return walkLine(text, start, font, &line);
}

qint64 lineWidth(const QString& text, qsizetype start, const BitmapFont& font) {
    return walkLine(text, start, font, nullptr);
}

std::vector<qint64> lineColumns(const QString& text, qsizetype start, const BitmapFont& font) {
    std::vector<qint64> columns;
    columns.reserve(std::size_t(std::max<qsizetype>(text.size() - start, 0) + 1));
    const qint64 width = walkLine(text, start, font, nullptr, &columns);
    columns.push_back(width);
    return columns;
}

LinePlacement placeLine(const QString& text, const BitmapFont& font, TBitmap32* line) {
    LinePlacement p;
    bool centred = false, right = false;
    if (p.textStart < text.size() && text[p.textStart] == u'*') {
        centred = true;
        ++p.textStart;
    }
    if (p.textStart < text.size() && text[p.textStart] == u'+') {
        right = true;
        ++p.textStart;
    }
    p.width = walkLine(text, p.textStart, font, line);
    p.columnCount = 0;
    if (centred) p.columns[p.columnCount++] = clampColumn(centredColumn(p.width));
    if (right) p.columns[p.columnCount++] = clampColumn(rightAlignedColumn(p.width));
    if (!centred && !right) p.columns[p.columnCount++] = 0;
    return p;
}

void renderPageText(const QStringList& lines, const BitmapFont& font, TBitmap32& pageImage,
                    TBitmap32* preview) {
    TBitmap32 textArea(kTextAreaWidth, kTextAreaHeight);
    textArea.Clear(clBlack32);
    TBitmap32 line(kTextAreaWidth, kLineHeight);
    int y = 0;
    for (const QString& text : lines) {
        // Lines from the 13th on fall wholly below the text area.
        if (y >= kTextAreaHeight) break;
        line.Clear(clBlack32);
        const LinePlacement placement = placeLine(text, font, &line);
        for (int i = 0; i < placement.columnCount; ++i)
            line.DrawTo(textArea, placement.columns[i], y);
        y += kLinePitch;
    }
    textArea.DrawTo(pageImage, kTextAreaLeft, kTextAreaTop);
    if (preview) pageImage.DrawTo(*preview, preview->BoundsRect(), pageImage.BoundsRect());
}

}  // namespace grave

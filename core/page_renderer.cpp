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

// Draws the line's glyphs onto `line` (already black) and returns its width,
// which keeps growing past the bitmap's edge.
qint64 composeLine(const QString& text, qsizetype start, const BitmapFont& font, TBitmap32& line) {
    const std::vector<TBitmap32>& glyphs = font.Glyphs();
    qint64 x = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ') {
            x += kSpaceAdvance;
            continue;
        }
        const int k = font.GlyphIndex(c);
        if (k < 0) continue;
        const TBitmap32& glyph = glyphs[std::size_t(k)];
        if (x < kTextAreaWidth) glyph.DrawTo(line, int(x), 0);
        x += glyph.Width();
    }
    return x;
}

int clampColumn(qint64 column) {
    return int(std::clamp<qint64>(column, -kTextAreaWidth, kTextAreaWidth));
}

}  // namespace

void renderPageText(const QStringList& lines, const BitmapFont& font, TBitmap32& pageImage,
                    TBitmap32* preview) {
    TBitmap32 textArea(kTextAreaWidth, kTextAreaHeight);
    textArea.Clear(clBlack32);
    TBitmap32 line(kTextAreaWidth, kLineHeight);
    int y = 0;
    for (const QString& text : lines) {
        // Lines from the 13th on fall wholly below the text area.
        if (y >= kTextAreaHeight) break;
        qsizetype start = 0;
        bool centred = false, right = false;
        if (start < text.size() && text[start] == u'*') {
            centred = true;
            ++start;
        }
        if (start < text.size() && text[start] == u'+') {
            right = true;
            ++start;
        }
        line.Clear(clBlack32);
        const qint64 width = composeLine(text, start, font, line);
        if (centred) line.DrawTo(textArea, clampColumn(centredColumn(width)), y);
        if (right) line.DrawTo(textArea, clampColumn(rightAlignedColumn(width)), y);
        if (!centred && !right) line.DrawTo(textArea, 0, y);
        y += kLinePitch;
    }
    textArea.DrawTo(pageImage, kTextAreaLeft, kTextAreaTop);
    if (preview) pageImage.DrawTo(*preview, preview->BoundsRect(), pageImage.BoundsRect());
}

}  // namespace grave

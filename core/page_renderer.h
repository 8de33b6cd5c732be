#pragma once

#include <QStringList>
#include <vector>

#include "bitmap32.h"

namespace grave {

class BitmapFont;

// Layout of a rendered page.
constexpr int kTextAreaWidth = 224;
constexpr int kTextAreaHeight = 192;
constexpr int kLineHeight = 15;
constexpr int kLinePitch = 16;
constexpr int kSpaceAdvance = 7;
constexpr int kTextAreaLeft = 16;
constexpr int kTextAreaTop = 1;
constexpr int kPreviewWidth = 512;
constexpr int kPreviewHeight = 384;

// Renders a page's text lines with `font` into the text area of `pageImage`
// (columns 16 to 239, rows 1 to 191; the frame around it is left alone) and,
// when `preview` is given, stretches the whole page onto it by nearest
// neighbour. A line starting with "*" is centred, then one starting with "+"
// is right-aligned; the first 12 lines show.
void renderPageText(const QStringList& lines, const BitmapFont& font, TBitmap32& pageImage,
                    TBitmap32* preview = nullptr);

// The column where a line W pixels wide starts in the text area.
qint64 centredColumn(qint64 width);
qint64 rightAlignedColumn(qint64 width);

// Where one text line lands: its glyphs start at `textStart` (after the
// alignment marks), they are `width` pixels wide, and the line's bitmap
// (kTextAreaWidth columns, of which the first `width` hold the line) is
// drawn at each of `columns` of the text area: once, or twice for "*+".
// When `line` is given the glyphs are composed onto it as composeLine does.
struct LinePlacement {
    qsizetype textStart = 0;
    qint64 width = 0;
    int columns[2] = {0, 0};
    int columnCount = 1;
};
LinePlacement placeLine(const QString& text, const BitmapFont& font, TBitmap32* line = nullptr);

// Draws the glyphs of `text` from `start` onto `line` from its column 0, cut
// at its right edge, and returns the line's full width, which keeps growing
// past that edge. A space advances kSpaceAdvance; a character the font
// lacks is skipped.
qint64 composeLine(const QString& text, qsizetype start, const BitmapFont& font, TBitmap32& line);
// The width composeLine returns, without drawing.
qint64 lineWidth(const QString& text, qsizetype start, const BitmapFont& font);
// Where each code unit of `text` from `start` begins in the composed line,
// and last the line's width: text.size() - start + 1 columns.
std::vector<qint64> lineColumns(const QString& text, qsizetype start, const BitmapFont& font);

// How many lines of a page show.
constexpr int kShownLineCount = kTextAreaHeight / kLinePitch;

}  // namespace grave

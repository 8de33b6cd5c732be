#pragma once

#include <QStringList>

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

}  // namespace grave

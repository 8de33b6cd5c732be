#pragma once

#include <QString>
#include <array>

#include "bitmap32.h"

namespace grave::test {

// A bitmap font drawn as a game font is: letters 15 rows high on black, in a
// body colour with a light and a dark edge shade and a shadow under them.
// H, n and x end their ink (body and light shade) on row 11, so the
// baseline is row 12; H's capitals start on row 3. Darkest first:
// black, shadow, dark shade, light shade, body.
std::array<TColor32, 5> letterFontColours();

// Writes font.txt (UTF-8 with a byte-order mark, CR LF) and the glyphs
// H.bmp, n.bmp, x.bmp into `folder`, which must exist; returns font.txt's
// bytes.
QByteArray writeLetterFont(const QString& folder);

}  // namespace grave::test

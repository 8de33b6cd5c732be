#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>

#include "bitmap32.h"
#include "bitmap_font.h"

namespace grave::test {

struct GlyphShape {
    char16_t key;
    int width, height;
};

// A glyph whose every pixel tells which glyph and which pixel it is, so a
// misplaced or cut pixel shows. Opaque, never black.
TBitmap32 tinyGlyph(char16_t key, int width, int height);

// The test font: A 5 x 15, B 3 x 15, * 4 x 15, T 4 x 20 (taller than a line),
// and glyphs whose widths are the worked positions' widths: x 100, w 101,
// y 224, v 227, z 228. 'e' names a glyph file that does not exist.
const std::vector<GlyphShape>& tinyFontShapes();

// Writes the test font into <appDir>/font: one BMP per glyph through
// TBitmap32::SaveToFile, and font.txt.
void writeTinyFont(const QString& appDir);

// The same font in memory, as the font loader would build it.
const BitmapFont& tinyFont();

// The same font in memory, keyed for lookups in expectations.
std::map<char16_t, TBitmap32> tinyGlyphs();

}  // namespace grave::test

#pragma once

#include <QString>

namespace grave {

// Every way text enters a page's lines (typing, pasting and dropping into
// the page editor's text box, and reading a page text file) passes through
// here, so the editor and gravetool hold the same characters for the same
// input.

// Whether `c` is dropped from page text: the C0 and C1 control characters
// (U+0000 to U+001F, U+007F to U+009F) other than the line feed and the tab,
// and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069). The font has no glyph for any of them, and a
// bidirectional control turns the box's text around without showing.
bool isDroppedCharacter(char16_t c);

// `text` as page text: in Unicode normalization form C, so that a letter
// and its combining accent become the one precomposed character the font
// has a glyph for; the characters isDroppedCharacter names dropped; a tab
// a space, as the words it separates would otherwise run together. Line
// feeds stay. Fast for text that needs none of it.
QString cleanPageText(QString text);

}  // namespace grave

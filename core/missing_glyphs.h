#pragma once

#include <QString>
#include <vector>

#include "page_text_scan.h"

namespace grave {

class BitmapFont;

// A character the page texts use and the font has no glyph for.
struct MissingCharacter {
    char32_t code = 0;
    qint64 times = 0;   // every use, several on one line counted each
    int pages = 0;      // pages using it
    int firstLine = 0;  // the file line of its first use
    int firstPage = -1;
};

// Every character of the pages' lines that the renderer would look up and
// not find, as check finds them (the alignment marks and spaces are never
// looked up, a surrogate pair the font lacks is one character), in the
// order of their codes. Lines past the last shown one count too: what is
// moved up from there needs the glyph as well.
std::vector<MissingCharacter> missingCharacters(const ScannedTexts& texts, const BitmapFont& font);

// "U+0105 ą: 412 times on 37 pages, first TEXTFILE:LINE (page 3 (#2))".
QString missingCharacterText(const QString& textsPath, const MissingCharacter& missing);

}  // namespace grave

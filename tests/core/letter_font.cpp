/*
 * Draws three small glyphs from pictures made of characters and saves them as bitmaps, with a
 * table that maps each letter to its file. Glyphs and callers take their colours from the same
 * list, so a test can compare pixels with the list instead of repeating the values.
 */
#include "letter_font.h"

#include <cstring>

#include "color32.h"
#include "test_support.h"

namespace grave::test {

std::array<TColor32, 5> letterFontColours() {
    return {Color32(0, 0, 0), Color32(40, 32, 56), Color32(96, 88, 80), Color32(168, 160, 144),
            Color32(240, 232, 208)};
}

namespace {

// Rows of a glyph: '#' body, '+' light shade, '-' dark shade, 's' shadow,
// anything else black.
TBitmap32 letter(const std::array<const char*, 15>& rows) {
    const auto colours = letterFontColours();
    // The first row sets the width, and every row is read up to it, so no row may be shorter than
    // the first.
    TBitmap32 glyph(int(std::strlen(rows[0])), 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < glyph.Width(); ++x) {
            const char c = rows[std::size_t(y)][x];
            glyph.SetPixel(x, y,
                           colours[c == '#'   ? 4
                                   : c == '+' ? 3
                                   : c == '-' ? 2
                                   : c == 's' ? 1
                                              : 0]);
        }
    return glyph;
}

}  // namespace

QByteArray writeLetterFont(const QString& folder) {
    letter({"       ", "       ", "       ", "-#   #.", "-#   #s", "-#   #s", "-#   #s", "-#####s",
            "-#+++#s", "-#   #s", "-#   #s", "-#   #s", " s   s ", "       ", "       "})
        .SaveToFile(folder + "/H.bmp");
    letter({"      ", "      ", "      ", "      ", "      ", "      ", "-#+#- ", "-#  #s",
            "-#  #s", "-#  #s", "-#  #s", "-#  #s", " s  s ", "      ", "      "})
        .SaveToFile(folder + "/n.bmp");
    letter({"      ", "      ", "      ", "      ", "      ", "      ", "#-  -#", "-#--#s",
            " -##s ", " -##s ", "-#ss#-", "#s  s#", " s   s", "      ", "      "})
        .SaveToFile(folder + "/x.bmp");
    // The semicolon also ends the last hex escape; a hex digit straight after it would be read as
    // part of the escape.
    const QByteArray table = "\xEF\xBB\xBF; letters\r\nH = H.bmp\r\nn = n.bmp\r\nx = x.bmp\r\n";
    writeBytes(folder + "/font.txt", table);
    return table;
}

}  // namespace grave::test

#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "bitmap32.h"
#include "page_archive.h"
#include "page_check.h"

namespace grave {

class BitmapFont;

// The page editor's view of the check: the findings for the lines of one
// page as its text box holds them, in the words gravetool check uses. Each
// finding names the box's line, counted from 1; the palette finding names
// no line (0).

// Findings for `lines` with `font`, then the pixels of `renderedPage` whose
// colour `palette` lacks, when there are any. `renderedPage` is the page as
// rendered from `lines` with `font` on black, around the text area whatever
// it holds.
std::vector<Finding> checkBoxLines(int page, const QStringList& lines, const BitmapFont& font,
                                   const TBitmap32& renderedPage, const PagePalette& palette);

// How many pixels of `image` have a red, green and blue that no entry of
// `palette` has: the pixels a page write turns into colour 0.
qint64 countPaletteMisses(const TBitmap32& image, const PagePalette& palette);

// "Line 3: no glyph for 'Ж' (U+0416)", "Lines 3 to 5: ..." for a run, "Lines
// 13 to 20 of the page do not show: ..." for the lines after the 12th; a
// finding without a line, its message.
QString findingRowText(const Finding& finding);
// What the list says when the page loses nothing.
QString noLossesText();

bool sameFindings(const std::vector<Finding>& a, const std::vector<Finding>& b);

// A place of a line to mark in the text box: `line` counts from 0.
enum class TextMarkKind {
    MissingGlyph,  // a character without a glyph
    Hidden,        // part of a line the text area cuts
    PastLast,      // a line after the 12th
};
struct TextMark {
    int line = 0;
    int column = 0;
    int length = 0;
    TextMarkKind kind = TextMarkKind::MissingGlyph;

    bool operator==(const TextMark&) const = default;
};
// The marks for `findings` on `lines`: every occurrence of a missing
// character on its line (the finding names its first), the part of a cut
// line that does not show, and the whole of a line after the 12th.
std::vector<TextMark> textMarks(const std::vector<Finding>& findings, const QStringList& lines);

// The question before ">" writes the rendered page: the plain question, and
// when `misses` pixels will become colour 0, how many.
QString pageWriteQuestion(qint64 misses);

}  // namespace grave

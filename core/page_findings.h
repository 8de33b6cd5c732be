#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "bitmap32.h"
#include "page_archive.h"
#include "page_check.h"

namespace grave {

class BitmapFont;

// The findings of one page: the one assembly of them, which gravetool
// check, render and report, the Pages overview and the page editor's
// findings list all call, so that each shows the same findings, counted the
// same way.
struct PageFindings {
    // What the game will lose, by line (a finding naming no line last), each
    // run of lines that say the same as one finding (collapsedFindings).
    std::vector<Finding> losses;
    // The words the spelling dictionary does not know, by line: no losses.
    std::vector<Finding> unknownWords;
    // The losses line by line, before runs are collapsed: what a text box
    // marks, each line of a run on its own.
    std::vector<Finding> lossesByLine;

    bool empty() const { return losses.empty() && unknownWords.empty(); }
    // The rows a list of the page's findings shows.
    qint64 count() const { return qint64(losses.size() + unknownWords.size()); }
    // The losses, then the unknown words: the page's findings in check's order.
    std::vector<Finding> all() const;
};

// The findings of `lines` of `page` (each with its line in the text file)
// with `font`: the losses of checkPageLines, the finding for `paletteMisses`
// pixels of the rendered page whose colour the palette a write of the page
// uses lacks, named at `paletteLine` (0: at no line), and `unknownWords`,
// the spelling's findings for the lines (none without spelling).
PageFindings pageFindings(int page, const std::vector<ScannedLine>& lines, const BitmapFont& font,
                          qint64 paletteMisses, int paletteLine,
                          std::vector<Finding> unknownWords = {});

// The findings of the lines a page editor's text box holds, numbered by the
// box's lines from 1; the palette finding names no line. `renderedPage` is
// the page as rendered from `lines` with `font` on black, around the text
// area whatever it holds; `palette` is the palette a write of the page uses
// (PageArchiveFile::PaletteOnDisk).
PageFindings boxFindings(int page, const QStringList& lines, const BitmapFont& font,
                         const TBitmap32& renderedPage, const PagePalette& palette,
                         std::vector<Finding> unknownWords = {});

// The findings of a whole text file, in check's order: the losses (the
// file's own faults and each page's) by line, then the unknown words by
// line; and how many pages have any.
struct TextFindings {
    std::vector<Finding> findings;
    qint64 pages = 0;
};
TextFindings textFindings(const std::vector<TextFileFault>& faults,
                          const std::vector<PageFindings>& pages);

// `findings` in the order of their lines in the file, each line's in the
// order found; a finding naming no line (0) after the rest.
std::vector<Finding> sortedFindings(std::vector<Finding> findings);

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
    Conflict,      // a conflict line a merge left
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
// line that does not show, and the whole of a line after the 12th or of a
// conflict line.
std::vector<TextMark> textMarks(const std::vector<Finding>& findings, const QStringList& lines);

// The question before ">" writes the rendered page: the plain question, and
// when `misses` pixels will become colour 0, how many.
QString pageWriteQuestion(qint64 misses);

}  // namespace grave

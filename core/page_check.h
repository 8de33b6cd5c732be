#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "page_archive.h"

namespace grave {

class BitmapFont;

// What a page text will lose before it reaches the game: characters the
// font lacks, lines cut at the text area's edges, lines below the 12th, and
// the faults of the text file itself. Each finding points at a line of the
// text file, counted from 1 (the byte-order mark's line is line 1).
struct Finding {
    int line = 0;
    int page = -1;  // -1: the finding belongs to no page
    QString message;
};

// One line of the text file as read for the check.
struct ScannedLine {
    int fileLine = 0;
    QString text;
    bool utf8 = true;  // false: the line does not decode and its text is empty
};

// The text file read leniently: where the strict reader refuses the whole
// file at the first fault, this one goes on and reports every fault with
// its line, and keeps every page line with the line it came from.
struct ScannedTexts {
    std::array<std::vector<ScannedLine>, kPageCount> pages;
    std::array<int, kPageCount> headerLines{};  // first header line of a page; 0: none
    std::vector<Finding> faults;

    // The page's decodable lines, as the strict reader would hold them.
    QStringList pageText(int page) const;
};
ScannedTexts scanTextFile(const QByteArray& bytes);

// Findings for the lines of `page`: characters without a glyph, lines whose
// drawn pixels reach past the text area after their alignment, and lines
// after the 12th that hold anything to show.
std::vector<Finding> checkPageLines(int page, const std::vector<ScannedLine>& lines,
                                    const BitmapFont& font);

// The finding for a rendered page of which `count` pixels have a colour its
// palette lacks, at `line`; none (an empty message) when count is 0.
Finding paletteMissFinding(int page, int line, qint64 count);

// "FILE:LINE: page N: message", the form compilers use, so editors jump to it.
QString findingText(const QString& fileName, const Finding& finding);
// "no findings", "1 finding on 1 page", "3 findings on 2 pages", "2 findings".
QString findingSummary(qint64 findings, qint64 pages);

}  // namespace grave

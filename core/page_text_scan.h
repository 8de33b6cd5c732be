#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "page_archive.h"

namespace grave {

// The one reader of the page text file's form. The page editor's load and
// gravetool read a file with it strictly, stopping at its first fault;
// gravetool check reads it leniently and is told every fault with its line.
// Both walk the same lines by the same rules, so they cannot disagree about
// a file.

enum class TextFileFaultKind {
    NotUtf8,            // a line that does not decode
    BadHeaderNumber,    // "#" and then no number
    HeaderNamesNoPage,  // "#" and a number outside -1 to 91
    NoHeader,           // lines, but not one page header among them
};

struct TextFileFault {
    TextFileFaultKind kind = TextFileFaultKind::NotUtf8;
    int line = 0;    // in the file, counted from 1 (the byte-order mark's line is line 1)
    int page = -1;   // the page a line that does not decode would have gone to
    QString header;  // the header line, for the header faults
};

// One page line of the file: its text, and where it stands in the file's
// bytes, the line from `begin` to `end` and its line break up to `next`.
struct ScannedLine {
    int fileLine = 0;
    QString text;
    bool utf8 = true;  // false: the line does not decode and its text is empty
    qsizetype begin = 0, end = 0, next = 0;
};

struct ScannedTexts {
    std::array<std::vector<ScannedLine>, kPageCount> pages;
    std::array<int, kPageCount> headerLines{};  // first header line of a page; 0: none
    std::vector<TextFileFault> faults;

    // The page's decodable lines, as the page editor holds them.
    QStringList pageText(int page) const;
};

enum class ScanMode {
    Strict,   // the first fault throws grave::Error with loadFaultMessage
    Lenient,  // every fault is listed and the scan goes on
};

// Reads a text file: the byte-order mark is optional, lines may end in CR
// LF, CR or LF, headers may come in any order or repeat, lines before the
// first header and under a header "#-1" are dropped. A file with lines but
// no header at all is not a page text file; an empty one (or one holding
// only the byte-order mark) is one with every page empty. `fileName` only
// names the file in messages.
ScannedTexts scanTextFile(const QByteArray& bytes, ScanMode mode = ScanMode::Lenient,
                          const QString& fileName = QString());

// New bytes for one line of a scanned file: they take the place of the
// line's own, from its `begin` to its `end`.
struct LineBytes {
    qsizetype begin = 0, end = 0;
    QByteArray bytes;
};

// `bytes` with the lines of `lines` replaced, and every other byte (the
// byte-order mark, the line breaks, the lines not named) as it was, so that
// a command changing some lines changes nothing else of the file.
QByteArray withLinesReplaced(const QByteArray& bytes, std::vector<LineBytes> lines);

// What the load says about the fault, naming `fileName` (when not empty).
QString loadFaultMessage(const TextFileFault& fault, const QString& fileName);

}  // namespace grave

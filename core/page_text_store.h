#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

#include "page_archive.h"

namespace grave {

// The texts of all pages of the archive, one list of lines per page,
// indexed 0 to 91.
using PageTexts = std::array<QStringList, kPageCount>;

// A line that starts with this character is a page header in the text file.
constexpr char16_t kPageHeaderMark = u'#';

// `text` without any "#": what the page editor's text box lets in, typed,
// pasted or dropped, so that no line of it can become a page header.
QString withoutHeaderMarks(QString text);

// The text file: UTF-8 with a byte-order mark, CR LF after every line; for
// each page from 0 to 91 the header line "#<page>", then the page's lines.
QByteArray encodeTextFile(const PageTexts& texts);

// Reads a text file: the byte-order mark is optional, lines may end in CR
// LF, CR or LF, headers may come in any order or repeat, lines before the
// first header and under a header "#-1" are dropped. Throws grave::Error for
// text that is not UTF-8, a header whose number does not convert, or a
// header outside -1 to 91.
PageTexts decodeTextFile(const QByteArray& bytes);

// Writes all page texts to `fileName`, safely.
void SaveText(const PageTexts& texts, const QString& fileName);

// Reads `fileName` whole and checks all of it before replacing `texts`: on
// any failure `texts` is exactly as before and grave::Error is thrown.
void LoadText(PageTexts& texts, const QString& fileName);

}  // namespace grave

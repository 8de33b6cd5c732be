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

// Reads a text file by the rules of scanTextFile (page_text_scan.h),
// strictly: throws grave::Error at the first line that is not UTF-8, header
// whose number does not convert or header outside -1 to 91, and for a file
// of lines without any header. `fileName` names the file in those messages.
PageTexts decodeTextFile(const QByteArray& bytes, const QString& fileName = QString());

// Writes all page texts to `fileName`, safely.
void SaveText(const PageTexts& texts, const QString& fileName);

// Reads `fileName` whole and checks all of it before replacing `texts`: on
// any failure `texts` is exactly as before and grave::Error is thrown.
void LoadText(PageTexts& texts, const QString& fileName);

}  // namespace grave

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace grave {

// The text files we write are UTF-8 with a byte-order mark and CR LF after
// every line; these helpers read and write that form.

// Skips one leading byte-order mark, checks that the rest is UTF-8 (any
// malformed sequence throws grave::Error with invalidUtf8Message()) and
// splits it into lines as splitLines does.
QStringList decodeUtf8Lines(const QByteArray& bytes);
QString invalidUtf8Message();

// Splits at CR LF, a lone CR or a lone LF; a break at the very end of the
// text adds no empty line, and an empty text gives no lines.
QStringList splitLines(const QString& text);

// Each line followed by CR LF, the whole preceded by the UTF-8 byte-order mark.
QByteArray encodeUtf8Lines(const QStringList& lines);

}  // namespace grave

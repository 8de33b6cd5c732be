#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace grave {

// The text files we write are UTF-8 with a byte-order mark and CR LF after
// every line; these helpers read and write that form.

// Decodes UTF-8 after skipping one leading byte-order mark. Any malformed
// sequence throws grave::Error with invalidUtf8Message().
QString decodeUtf8Strictly(const QByteArray& bytes);
QString invalidUtf8Message();

// Splits at CR LF, a lone CR or a lone LF; a break at the very end of the
// text adds no empty line, and an empty text gives no lines.
QStringList splitLines(const QString& text);

// Each line followed by CR LF, the whole preceded by the UTF-8 byte-order mark.
QByteArray encodeUtf8Lines(const QStringList& lines);

}  // namespace grave

#include "text_lines.h"

#include <QStringDecoder>

#include "error.h"

namespace grave {

QString invalidUtf8Message() {
    return QStringLiteral(
        "No mapping for the Unicode character exists in the target multi-byte code page");
}

QString decodeUtf8Strictly(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    // Only the one mark is skipped; a second one is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(view);
    if (decoder.hasError()) throw Error(invalidUtf8Message());
    return text;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

QByteArray encodeUtf8Lines(const QStringList& lines) {
    qsizetype size = 3;
    for (const QString& line : lines) size += line.size() * 3 + 2;
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        bytes.append(line.toUtf8());
        bytes.append("\r\n");
    }
    return bytes;
}

}  // namespace grave

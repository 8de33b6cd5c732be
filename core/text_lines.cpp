#include "text_lines.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "error.h"

namespace grave {

QString invalidUtf8Message() {
    return QStringLiteral(
        "No mapping for the Unicode character exists in the target multi-byte code page");
}

QStringList decodeUtf8Lines(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    if (!view.isValidUtf8()) throw Error(invalidUtf8Message());
    // Only the one mark is skipped; a second one is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return splitLines(decoder.decode(view));
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    lines.reserve(QStringView(text).count(u'\n') + 1);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t* q = p;
        // Everything above CR is text; only then is the code unit compared.
        while (q < end && (*q > u'\r' || (*q != u'\r' && *q != u'\n'))) ++q;
        lines.append(QString(reinterpret_cast<const QChar*>(p), q - p));
        if (q == end) break;
        if (*q == u'\r' && q + 1 < end && q[1] == u'\n') ++q;
        p = q + 1;
    }
    return lines;
}

QByteArray encodeUtf8Lines(const QStringList& lines) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype size = 3;
    for (const QString& line : lines) size += encoder.requiredSpace(line.size()) + 2;
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    *out++ = '\xEF';
    *out++ = '\xBB';
    *out++ = '\xBF';
    for (const QString& line : lines) {
        out = encoder.appendToBuffer(out, line);
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

}  // namespace grave

#include "binary_digits.h"

#include "error.h"

namespace grave {
namespace {

const char* const NibbleBits[16] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                    "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

QString HexToBin(const QString& Hexadecimal) {
    QString result;
    result.reserve(Hexadecimal.size() * 4);
    for (const QChar c : Hexadecimal) {
        const int value = hexDigitValue(c);
        if (value < 0) throw Error(QStringLiteral("'%1' is not a valid hexadecimal digit").arg(c));
        result += QLatin1String(NibbleBits[value]);
    }
    return result;
}

qint64 BinToInt(const QString& BinStr) {
    QString digits = BinStr.toUpper();
    if (digits.endsWith(u'B')) digits.chop(1);
    // Unsigned so that a too-long string wraps instead of overflowing.
    quint64 result = 0;
    for (const QChar c : digits) {
        if (c == u'0')
            result <<= 1;
        else if (c == u'1')
            result = (result << 1) | 1u;
        else
            return 0;
    }
    return qint64(result);
}

}  // namespace grave

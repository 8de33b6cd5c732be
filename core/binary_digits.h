#pragma once

#include <QString>
#include <QtGlobal>

namespace grave {

// Text forms of binary numbers, used to decode PlayStation colours the way
// the page editor always has. Plain bit arithmetic gives the same colours
// (see DecodePsxColor); these stay because the window exposes them.

// The binary digits of a string of hexadecimal digits: four per digit, most
// significant first ("1F" -> "00011111"). Digits are read case-insensitively.
// Throws grave::Error for a character that is not a hexadecimal digit.
QString HexToBin(const QString& Hexadecimal);

// Upper-cases `BinStr`, drops one trailing "B", then reads the rest left to
// right as a binary number. Any character other than "0" or "1" gives 0, as
// does an empty string. More than 63 digits wrap around in 64 bits.
qint64 BinToInt(const QString& BinStr);

}  // namespace grave

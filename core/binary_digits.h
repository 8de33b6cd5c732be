#pragma once

#include <QString>
#include <QtGlobal>

namespace grave {

// Text forms of binary numbers: the page editor has always decoded
// PlayStation colours through them. DecodePsxColor does it with plain bit
// arithmetic instead, and nothing in the programs calls these; they are kept
// as the reference the colour decoding is tested against, for every value.

// The binary digits of a string of hexadecimal digits: four per digit, most
// significant first ("1F" -> "00011111"). Digits are read case-insensitively.
// Throws grave::Error for a character that is not a hexadecimal digit.
QString HexToBin(const QString& Hexadecimal);

// Upper-cases `BinStr`, drops one trailing "B", then reads the rest left to
// right as a binary number. Any character other than "0" or "1" gives 0, as
// does an empty string. More than 63 digits wrap around in 64 bits.
qint64 BinToInt(const QString& BinStr);

}  // namespace grave

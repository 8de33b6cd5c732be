#pragma once

#include <QString>
#include <cstdint>

namespace grave {

// Strict text-to-integer conversion, shared by the preference file and the
// page headers of the text file: optional spaces in front, one optional
// sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X"; nothing may follow the last digit, and the value must fit in a
// signed 32-bit integer. Anything else throws grave::Error with the text
// "'<text>' is not a valid integer value".
std::int32_t strToInt(const QString& text);

// The same conversion without the error: false when `text` is not a number.
bool tryStrToInt(const QString& text, std::int32_t& value);

QString invalidIntegerMessage(const QString& text);

}  // namespace grave

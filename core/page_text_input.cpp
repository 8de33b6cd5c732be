#include "page_text_input.h"

#include <algorithm>

namespace grave {

bool isDroppedCharacter(char16_t c) {
    if (c < 0x20) return c != u'\n' && c != u'\t';
    if (c >= 0x7F && c <= 0x9F) return true;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

namespace {

// Below U+0300 nothing composes and nothing decomposes but the Latin-1
// letters, which normalization form C leaves alone.
bool needsNormalizing(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x300; });
}

}  // namespace

QString cleanPageText(QString text) {
    const bool dropAny = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\t' || isDroppedCharacter(c.unicode());
    });
    if (dropAny) {
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text.removeIf([](QChar c) { return isDroppedCharacter(c.unicode()); });
    }
    if (needsNormalizing(text)) text = text.normalized(QString::NormalizationForm_C);
    return text;
}

}  // namespace grave

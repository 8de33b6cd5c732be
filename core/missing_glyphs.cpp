#include "missing_glyphs.h"

#include <map>

#include "bitmap_font.h"
#include "page_check.h"
#include "page_renderer.h"

namespace grave {

std::vector<MissingCharacter> missingCharacters(const ScannedTexts& texts, const BitmapFont& font) {
    struct Count {
        MissingCharacter missing;
        int lastPage = -1;
    };
    std::map<char32_t, Count> found;
    for (int page = 0; page < kPageCount; ++page) {
        for (const ScannedLine& line : texts.pages[std::size_t(page)]) {
            if (!line.utf8) continue;
            const auto add = [&](qsizetype, qsizetype, char32_t code) {
                Count& count = found[code];
                MissingCharacter& m = count.missing;
                // Pages are walked in order but a page's lines need not
                // follow the file's order (a header may come twice).
                if (m.times == 0 || line.fileLine < m.firstLine) {
                    m.firstLine = line.fileLine;
                    m.firstPage = page;
                }
                if (count.lastPage != page) ++m.pages;
                count.lastPage = page;
                m.code = code;
                ++m.times;
            };
            forEachMissingCharacter(line.text, placeLine(line.text, font).textStart, font, add);
        }
    }
    std::vector<MissingCharacter> list;
    list.reserve(found.size());
    for (const auto& [code, count] : found) list.push_back(count.missing);
    return list;
}

QString missingCharacterText(const QString& textsPath, const MissingCharacter& m) {
    const QString code =
        QStringLiteral("U+%1").arg(uint(m.code), 4, 16, QLatin1Char('0')).toUpper();
    // A control character has nothing to show.
    const QString shown = m.code < 0x20 || (m.code >= 0x7F && m.code <= 0x9F)
                              ? QString()
                              : QLatin1Char(' ') + QString::fromUcs4(&m.code, 1);
    // Pieced together, as a file name may hold "%1".
    return code + shown + QStringLiteral(": ") +
           (m.times == 1 ? QStringLiteral("1 time") : QStringLiteral("%1 times").arg(m.times)) +
           (m.pages == 1 ? QStringLiteral(" on 1 page")
                         : QStringLiteral(" on %1 pages").arg(m.pages)) +
           QStringLiteral(", first ") + textsPath + QLatin1Char(':') +
           QString::number(m.firstLine) + QStringLiteral(" (") + pageName(m.firstPage) +
           QLatin1Char(')');
}

}  // namespace grave

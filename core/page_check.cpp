#include "page_check.h"

#include <QStringDecoder>
#include <algorithm>
#include <set>

#include "bitmap_font.h"
#include "integer_text.h"
#include "page_renderer.h"
#include "page_text_store.h"

namespace grave {
namespace {

// The byte lines of `bytes` split as splitLines splits text: CR and LF are
// single bytes in UTF-8, so splitting before decoding gives the same lines.
std::vector<QByteArrayView> byteLines(QByteArrayView bytes) {
    std::vector<QByteArrayView> lines;
    qsizetype p = 0;
    const qsizetype end = bytes.size();
    while (p < end) {
        qsizetype q = p;
        while (q < end && bytes[q] != '\r' && bytes[q] != '\n') ++q;
        lines.push_back(bytes.sliced(p, q - p));
        if (q == end) break;
        if (bytes[q] == '\r' && q + 1 < end && bytes[q + 1] == '\n') ++q;
        p = q + 1;
    }
    return lines;
}

// "'Ж' (U+0416)"; a control character by its code alone.
QString characterName(char32_t c) {
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    if (c < 0x20 || c == 0x7F) return code;
    return QStringLiteral("'%1' (%2)").arg(QString::fromUcs4(&c, 1), code);
}

bool hasInk(TColor32 pixel) {
    return (pixel & 0xFFFFFF) != 0;
}

// The line's pixel columns that reach the text area, and whether any drawn
// pixel falls outside them.
struct LineCut {
    qint64 shown = 0;
    bool inkLost = false;
};

// Lines wider than this are cut whatever they hold; narrower ones are drawn
// whole to see which cut columns hold pixels.
constexpr qint64 kWidestDrawnLine = 1 << 16;

LineCut cutOf(const QString& text, const LinePlacement& placement, const BitmapFont& font) {
    // The renderer's line bitmap holds the line's first kTextAreaWidth
    // columns; each placement shows those that land inside the text area.
    const qint64 held = std::min<qint64>(placement.width, kTextAreaWidth);
    std::vector<bool> shown(std::size_t(held), false);
    for (int i = 0; i < placement.columnCount; ++i) {
        const qint64 c = placement.columns[i];
        const qint64 from = std::max<qint64>(0, -c);
        const qint64 to = std::min<qint64>(held, kTextAreaWidth - c);
        for (qint64 j = from; j < to; ++j) shown[std::size_t(j)] = true;
    }
    LineCut cut;
    cut.shown = std::count(shown.begin(), shown.end(), true);
    if (cut.shown == placement.width) return cut;
    if (placement.width > kWidestDrawnLine) {
        cut.inkLost = true;
        return cut;
    }
    TBitmap32 line(int(placement.width), kLineHeight);
    line.Clear(clBlack32);
    composeLine(text, placement.textStart, font, line);
    for (int y = 0; y < line.Height() && !cut.inkLost; ++y) {
        const TColor32* row = line.ScanLine(y);
        for (qint64 x = 0; x < placement.width; ++x)
            if ((x >= held || !shown[std::size_t(x)]) && hasInk(row[x])) {
                cut.inkLost = true;
                break;
            }
    }
    return cut;
}

void checkGlyphs(const ScannedLine& line, qsizetype start, int page, const BitmapFont& font,
                 std::vector<Finding>& findings) {
    const QString& text = line.text;
    std::set<char32_t> reported;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ' || font.GlyphIndex(c) >= 0) continue;
        char32_t code = c;
        // A pair of surrogates the font lacks is one character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode()) &&
            font.GlyphIndex(text[i + 1].unicode()) < 0) {
            code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            ++i;
        }
        if (!reported.insert(code).second) continue;
        findings.push_back(
            {line.fileLine, page, QStringLiteral("no glyph for ") + characterName(code)});
    }
}

}  // namespace

QStringList ScannedTexts::pageText(int page) const {
    QStringList lines;
    for (const ScannedLine& line : pages[std::size_t(page)])
        if (line.utf8) lines.append(line.text);
    return lines;
}

ScannedTexts scanTextFile(const QByteArray& bytes) {
    ScannedTexts scanned;
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    bool anyHeader = false;
    int target = -1;
    int fileLine = 0;
    for (const QByteArrayView raw : byteLines(view)) {
        ++fileLine;
        if (!raw.isValidUtf8()) {
            scanned.faults.push_back(
                {fileLine, target,
                 QStringLiteral("the line is not UTF-8, so the whole file would be refused")});
            if (target >= 0) scanned.pages[std::size_t(target)].push_back({fileLine, {}, false});
            continue;
        }
        // The strict reader keeps a second byte-order mark as text; so does
        // a decoder that converts the initial mark.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                         QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(raw);
        if (!text.startsWith(kPageHeaderMark)) {
            if (target >= 0)
                scanned.pages[std::size_t(target)].push_back({fileLine, std::move(text), true});
            continue;
        }
        anyHeader = true;
        std::int32_t number = 0;
        if (!tryStrToInt(text.mid(1), number) || number < -1 || number >= kPageCount) {
            scanned.faults.push_back(
                {fileLine, -1,
                 QStringLiteral("the page header \"%1\" names no page: pages run from 0 to %2")
                     .arg(text)
                     .arg(kPageCount - 1)});
            target = -1;
            continue;
        }
        target = number;
        if (target >= 0 && scanned.headerLines[std::size_t(target)] == 0)
            scanned.headerLines[std::size_t(target)] = fileLine;
    }
    if (!anyHeader)
        scanned.faults.push_back(
            {1, -1,
             QStringLiteral("the file has no page header (\"#0\" to \"#%1\"), so no line belongs "
                            "to a page")
                 .arg(kPageCount - 1)});
    return scanned;
}

std::vector<Finding> checkPageLines(int page, const std::vector<ScannedLine>& lines,
                                    const BitmapFont& font) {
    std::vector<Finding> findings;
    int number = 0;
    for (const ScannedLine& line : lines) {
        ++number;
        if (!line.utf8) continue;
        const LinePlacement placement = placeLine(line.text, font);
        if (number > kShownLineCount) {
            // A line of nothing but alignment marks and spaces loses nothing.
            const QStringView rest = QStringView(line.text).sliced(placement.textStart);
            if (std::any_of(rest.begin(), rest.end(), [](QChar c) { return c != u' '; }))
                findings.push_back({line.fileLine, page,
                                    QStringLiteral("line %1 of the page does not show: a page "
                                                   "shows %2")
                                        .arg(number)
                                        .arg(kShownLineCount)});
            continue;
        }
        checkGlyphs(line, placement.textStart, page, font, findings);
        const LineCut cut = cutOf(line.text, placement, font);
        if (cut.inkLost)
            findings.push_back(
                {line.fileLine, page,
                 QStringLiteral("line is %1 pixels wide, %2 more than the %3 that show")
                     .arg(placement.width)
                     .arg(placement.width - cut.shown)
                     .arg(cut.shown)});
    }
    return findings;
}

Finding paletteMissFinding(int page, int line, qint64 count) {
    if (count <= 0) return {line, page, {}};
    return {line, page,
            QStringLiteral("%1 %2 of the rendered page %3 a colour that the page's palette lacks "
                           "and would become colour 0")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("pixel") : QStringLiteral("pixels"))
                .arg(count == 1 ? QStringLiteral("has") : QStringLiteral("have"))};
}

QString findingText(const QString& fileName, const Finding& finding) {
    QString text =
        fileName + QLatin1Char(':') + QString::number(finding.line) + QStringLiteral(": ");
    if (finding.page >= 0) text += QStringLiteral("page %1: ").arg(finding.page);
    return text + finding.message;
}

QString findingSummary(qint64 findings, qint64 pages) {
    if (findings == 0) return QStringLiteral("no findings");
    QString text = QStringLiteral("%1 %2").arg(findings).arg(
        findings == 1 ? QStringLiteral("finding") : QStringLiteral("findings"));
    if (pages > 0)
        text += QStringLiteral(" on %1 %2")
                    .arg(pages)
                    .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    return text;
}

}  // namespace grave

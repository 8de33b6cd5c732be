#include "page_findings.h"

#include <algorithm>
#include <array>

#include "bitmap_font.h"

namespace grave {

namespace {

constexpr TColor32 kRgb = 0x00FFFFFF;

// The 15 bits of a colour whose low three bits a channel are clear.
std::size_t psxKey(TColor32 c) {
    return ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00);
}

bool inPalette(TColor32 colour, const PagePalette& palette) {
    for (const TColor32 entry : palette)
        if (((entry ^ colour) & kRgb) == 0) return true;
    return false;
}

TextMarkKind markKind(FindingKind kind) {
    return kind == FindingKind::MissingGlyph   ? TextMarkKind::MissingGlyph
           : kind == FindingKind::LinePastLast ? TextMarkKind::PastLast
                                               : TextMarkKind::Hidden;
}

}  // namespace

std::vector<Finding> checkBoxLines(int page, const QStringList& lines, const BitmapFont& font,
                                   const TBitmap32& renderedPage, const PagePalette& palette) {
    std::vector<ScannedLine> scanned;
    scanned.reserve(std::size_t(lines.size()));
    for (const QString& line : lines) {
        ScannedLine s;
        s.fileLine = int(scanned.size()) + 1;
        s.text = line;
        scanned.push_back(std::move(s));
    }
    std::vector<Finding> findings = checkPageLines(page, scanned, font);
    const Finding misses = paletteMissFinding(page, 0, countPaletteMisses(renderedPage, palette));
    if (!misses.message.isEmpty()) findings.push_back(misses);
    return findings;
}

qint64 countPaletteMisses(const TBitmap32& image, const PagePalette& palette) {
    // Colours decoded from the archive have the low three bits of every
    // channel clear, as have the glyphs drawn in them: those are answered by
    // a table over the other 15 bits, without a branch that a page's many
    // changes of colour would mispredict; the rest are looked up.
    constexpr TColor32 kLowBits = 0x00070707;
    std::array<quint8, 1 << 15> missing;
    missing.fill(1);
    for (const TColor32 entry : palette)
        if ((entry & kLowBits) == 0) missing[psxKey(entry)] = 0;
    qint64 misses = 0;
    const TColor32* const pixels = image.Bits();
    const std::size_t count = image.PixelCount();
    for (std::size_t i = 0; i < count; ++i) {
        const TColor32 c = pixels[i];
        if ((c & kLowBits) == 0) [[likely]]
            misses += missing[psxKey(c)];
        else
            misses += !inPalette(c, palette);
    }
    return misses;
}

QString findingRowText(const Finding& finding) {
    if (finding.line <= 0) return finding.message;
    return QStringLiteral("Line %1: %2").arg(finding.line).arg(finding.message);
}

QString noLossesText() {
    return QStringLiteral("No losses on this page.");
}

bool sameFindings(const std::vector<Finding>& a, const std::vector<Finding>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const Finding& x, const Finding& y) {
            return x.line == y.line && x.page == y.page && x.kind == y.kind &&
                   x.column == y.column && x.length == y.length && x.message == y.message;
        });
}

std::vector<TextMark> textMarks(const std::vector<Finding>& findings, const QStringList& lines) {
    std::vector<TextMark> marks;
    for (const Finding& f : findings) {
        const int index = f.line - 1;
        if (f.kind == FindingKind::PaletteMiss || f.kind == FindingKind::FileFault || index < 0 ||
            index >= lines.size())
            continue;
        const QString& text = lines[index];
        const TextMarkKind kind = markKind(f.kind);
        if (kind == TextMarkKind::PastLast || f.column < 0) {
            marks.push_back({index, 0, int(text.size()), kind});
            continue;
        }
        const int column = std::min(f.column, int(text.size()));
        const int length = std::min(f.length, int(text.size()) - column);
        if (kind != TextMarkKind::MissingGlyph || length <= 0) {
            marks.push_back({index, column, length, kind});
            continue;
        }
        // The check names a missing character once a line, where it first
        // stands; every later one on the line is the same loss.
        const QStringView missing = QStringView(text).sliced(column, length);
        for (qsizetype at = column; at >= 0; at = text.indexOf(missing, at + length))
            marks.push_back({index, int(at), length, kind});
    }
    return marks;
}

QString pageWriteQuestion(qint64 misses) {
    QString question = QStringLiteral("Do you really want to overwrite the game file?");
    if (misses > 0)
        question +=
            QStringLiteral(
                "\n\n%1 %2 a colour this page's palette lacks and will be "
                "written as colour 0.")
                .arg(misses)
                .arg(misses == 1 ? QStringLiteral("pixel has") : QStringLiteral("pixels have"));
    return question;
}

}  // namespace grave

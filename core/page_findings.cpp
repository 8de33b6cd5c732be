#include "page_findings.h"

#include <algorithm>
#include <array>

#include "bitmap_font.h"

namespace grave {

namespace {

constexpr TColor32 kRgb = 0x00FFFFFF;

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
    // A rendered page is mostly long runs of black, and its glyphs use few
    // colours: runs are counted whole, and each colour's answer is kept in a
    // small table so the palette is searched about once a colour.
    struct Known {
        TColor32 colour = 0;
        bool known = false, missing = false;
    };
    std::array<Known, 256> known{};
    const auto missing = [&](TColor32 c) {
        const TColor32 rgb = c & kRgb;
        Known& k = known[(rgb ^ (rgb >> 8) ^ (rgb >> 16)) & 0xFF];
        if (!k.known || k.colour != rgb) k = {rgb, true, !inPalette(rgb, palette)};
        return k.missing;
    };
    const TColor32* pixel = image.Bits();
    const TColor32* const end = pixel + image.PixelCount();
    qint64 misses = 0;
    while (pixel != end) {
        const TColor32 c = *pixel;
        const TColor32* run = pixel + 1;
        while (run != end && *run == c) ++run;
        if (missing(c)) misses += run - pixel;
        pixel = run;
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

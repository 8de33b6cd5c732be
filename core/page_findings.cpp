#include "page_findings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "bitmap_font.h"
#include "page_renderer.h"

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
           : kind == FindingKind::ConflictLine ? TextMarkKind::Conflict
                                               : TextMarkKind::Hidden;
}

qint64 renderedPaletteMisses(const QStringList& lines, const BitmapFont& font,
                             const TBitmap32& page, const PagePalette& palette);

}  // namespace

std::vector<Finding> PageFindings::all() const {
    std::vector<Finding> out;
    out.reserve(losses.size() + unknownWords.size());
    out.insert(out.end(), losses.begin(), losses.end());
    out.insert(out.end(), unknownWords.begin(), unknownWords.end());
    return out;
}

std::vector<Finding> sortedFindings(std::vector<Finding> findings) {
    // A finding that names no line belongs to the page as a whole: it
    // follows the lines' findings.
    const auto key = [](const Finding& f) {
        return f.line > 0 ? f.line : std::numeric_limits<int>::max();
    };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
    return findings;
}

PageFindings pageFindings(int page, const std::vector<ScannedLine>& lines, const BitmapFont& font,
                          qint64 paletteMisses, int paletteLine,
                          std::vector<Finding> unknownWords) {
    PageFindings found;
    found.lossesByLine = checkPageLines(page, lines, font);
    Finding palette = paletteMissFinding(page, paletteLine, paletteMisses);
    if (!palette.message.isEmpty()) found.lossesByLine.push_back(std::move(palette));
    found.losses = collapsedFindings(sortedFindings(found.lossesByLine));
    found.unknownWords = sortedFindings(std::move(unknownWords));
    return found;
}

PageFindings boxFindings(int page, const QStringList& lines, const BitmapFont& font,
                         const TBitmap32& renderedPage, const PagePalette& palette,
                         std::vector<Finding> unknownWords) {
    std::vector<ScannedLine> scanned;
    scanned.reserve(std::size_t(lines.size()));
    for (const QString& line : lines) {
        ScannedLine s;
        s.fileLine = int(scanned.size()) + 1;
        s.text = line;
        scanned.push_back(std::move(s));
    }
    return pageFindings(page, scanned, font,
                        renderedPaletteMisses(lines, font, renderedPage, palette), 0,
                        std::move(unknownWords));
}

TextFindings textFindings(const std::vector<TextFileFault>& faults,
                          const std::vector<PageFindings>& pages) {
    std::vector<Finding> losses, unknownWords;
    for (const TextFileFault& fault : faults) losses.push_back(faultFinding(fault));
    // The file's faults make runs of their own (lines that are not UTF-8);
    // each page's runs are collapsed already and stay as they are.
    losses = collapsedFindings(sortedFindings(std::move(losses)));
    std::set<int> withFindings;
    for (const PageFindings& p : pages) {
        losses.insert(losses.end(), p.losses.begin(), p.losses.end());
        unknownWords.insert(unknownWords.end(), p.unknownWords.begin(), p.unknownWords.end());
    }
    TextFindings found;
    found.findings = sortedFindings(std::move(losses));
    for (Finding& f : sortedFindings(std::move(unknownWords)))
        found.findings.push_back(std::move(f));
    for (const Finding& f : found.findings)
        if (f.page >= 0) withFindings.insert(f.page);
    found.pages = qint64(withFindings.size());
    return found;
}

namespace {

// Which colours a palette lacks. Colours decoded from the archive have the
// low three bits of every channel clear, as have the glyphs drawn in them:
// those are answered by a table over the other 15 bits, without a branch
// that a page's many changes of colour would mispredict; the rest are
// looked up.
class MissTable {
  public:
    explicit MissTable(const PagePalette& palette) : palette_(palette) {
        missing_.fill(1);
        for (const TColor32 entry : palette)
            if ((entry & kLowBits) == 0) missing_[psxKey(entry)] = 0;
    }
    qint64 count(const TColor32* pixels, std::size_t n) const {
        qint64 misses = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const TColor32 c = pixels[i];
            if ((c & kLowBits) == 0) [[likely]]
                misses += missing_[psxKey(c)];
            else
                misses += !inPalette(c, palette_);
        }
        return misses;
    }

  private:
    static constexpr TColor32 kLowBits = kPsxLowBits;
    const PagePalette& palette_;
    std::array<quint8, 1 << 15> missing_;
};

// The misses of a page rendered from `lines` on black. Its text area holds
// black and pixels of the lines' glyphs, nothing else: when the palette has
// black and every colour of those glyphs, only the frame around the area is
// counted.
qint64 renderedPaletteMisses(const QStringList& lines, const BitmapFont& font,
                             const TBitmap32& page, const PagePalette& palette) {
    const MissTable table(palette);
    const auto whole = [&] { return table.count(page.Bits(), page.PixelCount()); };
    const TColor32 black = clBlack32;
    if (page.Width() != kPageWidth || page.Height() != kPageHeight || table.count(&black, 1) != 0)
        return whole();
    const std::vector<TBitmap32>& glyphs = font.Glyphs();
    std::vector<bool> seen(glyphs.size(), false);
    for (const QString& line : lines)
        for (const QChar c : line) {
            const int k = font.GlyphIndex(c.unicode());
            if (k < 0 || seen[std::size_t(k)]) continue;
            seen[std::size_t(k)] = true;
            const TBitmap32& glyph = glyphs[std::size_t(k)];
            if (table.count(glyph.Bits(), glyph.PixelCount()) != 0) return whole();
        }
    qint64 misses = table.count(page.ScanLine(0), kPageWidth);
    const int areaBottom = std::min(kPageHeight, kTextAreaTop + kTextAreaHeight);
    for (int y = 1; y < kPageHeight; ++y) {
        const TColor32* row = page.ScanLine(y);
        if (y < kTextAreaTop || y >= areaBottom) {
            misses += table.count(row, kPageWidth);
            continue;
        }
        misses += table.count(row, kTextAreaLeft);
        misses += table.count(row + kTextAreaLeft + kTextAreaWidth,
                              std::size_t(kPageWidth - kTextAreaLeft - kTextAreaWidth));
    }
    return misses;
}

}  // namespace

qint64 countPaletteMisses(const TBitmap32& image, const PagePalette& palette) {
    return MissTable(palette).count(image.Bits(), image.PixelCount());
}

QString findingRowText(const Finding& finding) {
    if (finding.line <= 0) return finding.message;
    // The box's lines are the page's lines, and this message names them.
    if (finding.kind == FindingKind::LinePastLast && !finding.message.isEmpty())
        return finding.message.front().toUpper() + finding.message.mid(1);
    if (finding.isRun())
        return QStringLiteral("Lines %1 to %2: %3")
            .arg(finding.line)
            .arg(finding.lastLine)
            .arg(finding.message);
    return QStringLiteral("Line %1: %2").arg(finding.line).arg(finding.message);
}

QString noLossesText() {
    return QStringLiteral("No losses on this page.");
}

bool sameFindings(const std::vector<Finding>& a, const std::vector<Finding>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Finding& x, const Finding& y) {
                          return x.line == y.line && x.lastLine == y.lastLine && x.page == y.page &&
                                 x.kind == y.kind && x.column == y.column && x.length == y.length &&
                                 x.message == y.message;
                      });
}

std::vector<TextMark> textMarks(const std::vector<Finding>& findings, const QStringList& lines) {
    std::vector<TextMark> marks;
    for (const Finding& f : findings) {
        const int index = f.line - 1;
        // Unknown words are the spelling's to mark, not losses.
        if (f.kind == FindingKind::PaletteMiss || f.kind == FindingKind::FileFault ||
            f.kind == FindingKind::UnknownWord || index < 0 || index >= lines.size())
            continue;
        const QString& text = lines[index];
        const TextMarkKind kind = markKind(f.kind);
        if (kind == TextMarkKind::PastLast || kind == TextMarkKind::Conflict || f.column < 0) {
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

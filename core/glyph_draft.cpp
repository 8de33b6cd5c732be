#include "glyph_draft.h"

#include <algorithm>

#include "error.h"
#include "outline_text.h"
#include "page_renderer.h"

namespace grave {

std::vector<char16_t> missingLetters(const QStringList& lines, const BitmapFont& font) {
    std::vector<char16_t> letters;
    for (const QString& text : lines)
        for (qsizetype i = placeLine(text, font).textStart; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (font.GlyphIndex(c) >= 0 || !unusableGlyphCharacter(c).isEmpty()) continue;
            if (std::find(letters.begin(), letters.end(), c) == letters.end()) letters.push_back(c);
        }
    return letters;
}

GlyphDraft::GlyphDraft(QString fontDir, const BitmapFont& font)
    : fontDir_(std::move(fontDir)), font_(font), style_(glyphStyleOf(font)) {}

int GlyphDraft::suggestedSize(const QString& outlineFont) const {
    const int target =
        style_.capHeight > 0 ? style_.capHeight : std::max(1, style_.baseline * 3 / 4);
    int best = 12, bestDistance = -1;
    try {
        for (int size = 4; size <= 64; ++size) {
            const OutlineFont font = OutlineFont::open(outlineFont, size);
            const OutlineTextImage h = font.draw(QStringLiteral("H"));
            int top = -1, bottom = -1;
            for (int y = 0; y < h.fill.height(); ++y) {
                const uchar* row = h.fill.constScanLine(y);
                if (std::any_of(row, row + h.fill.width(), [](uchar c) { return c >= 128; })) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            }
            if (top < 0) continue;
            const int distance = std::abs(bottom - top + 1 - target);
            if (bestDistance < 0 || distance < bestDistance) {
                best = size;
                bestDistance = distance;
            }
            if (bottom - top + 1 > target) break;
        }
    } catch (const Error&) {
        return best;
    }
    return best;
}

QString GlyphDraft::draw(const QString& outlineFont, int size, const QString& chars) {
    glyphs_.clear();
    try {
        const OutlineFont font = OutlineFont::open(outlineFont, size);
        glyphs_ = drawGlyphs(font, glyphCharacters(chars), style_);
    } catch (const Error& e) {
        glyphs_.clear();
        return e.message();
    }
    return {};
}

QStringList GlyphDraft::notes() const {
    QStringList notes;
    for (const DrawnGlyph& g : glyphs_) {
        const QString cut = glyphCutText(g.cut, style_.height);
        if (cut.isEmpty()) continue;
        const char32_t c = g.character;
        notes << QStringLiteral("U+%1 ").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper() +
                     QString::fromUcs4(&c, 1) + QStringLiteral(": ") + cut;
    }
    return notes;
}

TBitmap32 GlyphDraft::preview(int scale) const {
    constexpr int kGap = 2, kGroupGap = 6;
    const auto glyphOf = [&](char16_t c) -> const TBitmap32* {
        const int i = font_.GlyphIndex(c);
        if (i < 0 || std::size_t(i) >= font_.Glyphs().size()) return nullptr;
        const TBitmap32& g = font_.Glyphs()[std::size_t(i)];
        return g.Empty() ? nullptr : &g;
    };
    std::vector<std::pair<const TBitmap32*, int>> row;  // glyph and the gap before it
    if (const TBitmap32* h = glyphOf(u'H')) row.push_back({h, 0});
    for (const DrawnGlyph& g : glyphs_) {
        const QString base = QChar(g.character).decomposition();
        const TBitmap32* existing = base.isEmpty() ? nullptr : glyphOf(base[0].unicode());
        if (existing) row.push_back({existing, row.empty() ? 0 : kGroupGap});
        row.push_back({&g.glyph, row.empty() ? 0 : existing ? kGap : kGroupGap});
    }
    int width = 0, height = style_.height;
    for (const auto& [glyph, gap] : row) {
        width += gap + glyph->Width();
        height = std::max(height, glyph->Height());
    }
    TBitmap32 strip(std::max(width, 1), std::max(height, 1));
    strip.Clear(style_.ramp.front());
    int x = 0;
    for (const auto& [glyph, gap] : row) {
        x += gap;
        glyph->DrawTo(strip, x, 0);
        x += glyph->Width();
    }
    scale = std::max(scale, 1);
    TBitmap32 enlarged(strip.Width() * scale, strip.Height() * scale);
    strip.DrawTo(enlarged, enlarged.BoundsRect(), strip.BoundsRect());
    return enlarged;
}

std::vector<AddedGlyph> GlyphDraft::add() const {
    if (glyphs_.empty()) throw Error(QStringLiteral("There is no glyph to add"));
    std::vector<NewGlyph> glyphs;
    for (const DrawnGlyph& g : glyphs_) glyphs.push_back({g.character, g.glyph});
    return addGlyphs(fontDir_, glyphs, false);
}

}  // namespace grave

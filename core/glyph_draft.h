#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "bitmap_font.h"
#include "font_glyphs.h"

namespace grave {

// The characters of `lines` (a page's lines) that `font` has no glyph for
// and that can be given one, each once, in the order they come; what the
// renderer never looks up (alignment marks, spaces) is left out.
std::vector<char16_t> missingLetters(const QStringList& lines, const BitmapFont& font);

// The page editor's "Draw missing letters from a font": glyphs drawn from
// an outline font in the style of the font in `fontDir`, shown beside the
// font's own letters before they are added.
class GlyphDraft {
  public:
    // Throws grave::Error when the font has no glyphs to take a style from.
    GlyphDraft(QString fontDir, const BitmapFont& font);

    const GlyphStyle& style() const { return style_; }

    // The pixel size at which the outline font's capital H is as tall as
    // the font's capitals (or, without them, three quarters of the rows
    // above its baseline); 12 when the outline font cannot be opened.
    int suggestedSize(const QString& outlineFont) const;

    // Draws `chars` (glyphCharacters) with the outline font at `size`.
    // Returns what went wrong, empty when every glyph was drawn; the glyphs
    // are then empty. Notes on cut ink are in notes().
    QString draw(const QString& outlineFont, int size, const QString& chars);
    const std::vector<DrawnGlyph>& glyphs() const { return glyphs_; }
    // "U+0105 ą: 1 row of ink below the glyph's 15 is cut", one per glyph
    // that loses ink.
    QStringList notes() const;

    // In one row on the font's background, `scale` times enlarged: the
    // font's H, then each new glyph after the font's glyph of its base
    // letter (a for ą), when it has them.
    TBitmap32 preview(int scale) const;

    // Adds the drawn glyphs to the font's folder (addGlyphs, without
    // replacing). Throws grave::Error.
    std::vector<AddedGlyph> add() const;

  private:
    QString fontDir_;
    BitmapFont font_;
    GlyphStyle style_;
    std::vector<DrawnGlyph> glyphs_;
};

}  // namespace grave

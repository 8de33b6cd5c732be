#pragma once

// What the demo set promises, in one place: make_artwork draws by it and the
// demo set tests check against it.
#include <QtGlobal>
#include <array>

namespace grave::demo {

constexpr quint16 psxColor(int r, int g, int b) {
    return quint16(r | g << 5 | b << 10);
}

// Palette entries 1 to 4 of every page and the only colours of the demo
// font besides black: the text colour, a light and a dark shade for the
// smoothed edges, and the shadow. The same 15-bit values on every page, so
// that rendered text writes back exactly.
constexpr std::array<quint16, 4> kFontColors = {
    psxColor(30, 29, 26),  // text
    psxColor(21, 20, 18),  // light edge shade
    psxColor(12, 11, 10),  // dark edge shade
    psxColor(5, 4, 7),     // shadow
};

// A page whose palette entry `entry` (1 to 4) holds `replacement` instead of
// the font's colour, so a translator meets the "colour missing" message.
struct LackingPage {
    int page;  // zero-based; the editor shows page + 1
    int entry;
    quint16 replacement;
};

// Shown as Page: 8 (no text colour), Page: 46 (no light shade) and Page: 89
// (no shadow). Each replacement is one step off the font's colour, as a game
// palette tends to be.
constexpr std::array<LackingPage, 3> kPagesLackingFontColor = {{
    {7, 1, psxColor(30, 29, 25)},
    {45, 2, psxColor(21, 21, 18)},
    {88, 4, psxColor(5, 4, 8)},
}};

// The 15-bit colour palette entry `entry` (1 to 4) of `page` holds.
constexpr quint16 fontEntryOfPage(int page, int entry) {
    for (const LackingPage& p : kPagesLackingFontColor)
        if (p.page == page && p.entry == entry) return p.replacement;
    return kFontColors[std::size_t(entry - 1)];
}

// Glyphs of the demo font are this many pixels high, one line of a page.
constexpr int kGlyphHeight = 15;

}  // namespace grave::demo

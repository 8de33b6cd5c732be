#include "demo_font.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <vector>

#include "bitmap32.h"
#include "bmp_file.h"
#include "demo_set.h"
#include "error.h"
#include "page_archive.h"
#include "page_renderer.h"
#include "qxPrefs.h"

namespace grave::demo {
namespace {

struct Group {
    QString folder;  // as font.txt names it, with a trailing backslash
    std::vector<char16_t> characters;
};

std::vector<Group> characterGroups() {
    Group ascii{QString(), {}}, latin1{QStringLiteral("latin1\\"), {}},
        cyrillic{QStringLiteral("cyrillic\\"), {}};
    for (char16_t c = 0x20; c <= 0x7E; ++c) ascii.characters.push_back(c);
    // Typographic quotes, dashes, the ellipsis and the numero sign, which
    // translations into English and Russian want.
    for (char16_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E, 0x2026, 0x2116})
        ascii.characters.push_back(c);
    // The soft hyphen is left out: it has nothing to draw.
    for (char16_t c = 0xA1; c <= 0xFF; ++c)
        if (c != 0xAD) latin1.characters.push_back(c);
    cyrillic.characters.push_back(0x401);
    for (char16_t c = 0x410; c <= 0x44F; ++c) cyrillic.characters.push_back(c);
    cyrillic.characters.push_back(0x451);
    return {ascii, latin1, cyrillic};
}

// The key of `c` in font.txt: the reader splits at the first "=" and trims
// code units 0 to 32, so those characters go as $CHAR escapes.
QString tableKey(char16_t c) {
    if (c == u'=' || c <= 32) return QStringLiteral("$CHAR%1").arg(int(c));
    return QString(QChar(c));
}

// Named by code point, which no file system folds together.
QString fileName(char16_t c) {
    return QString::asprintf("%04X.bmp", unsigned(c));
}

// Coverage thresholds (0-255) for the text colour and the two edge shades.
constexpr int kFull = 168, kLight = 104, kDark = 40;

// A character drawn smooth in white on a transparent canvas, so the alpha
// channel is its coverage, with the pen at (kOrigin, kBaseline).
constexpr int kCanvas = 48, kOrigin = 12, kBaseline = 30;

struct Outline {
    QImage coverage;
    int advance = 0;
    QRect ink;  // pixels of at least kDark coverage; empty for a space
};

Outline drawOutline(char16_t c, const QFont& font, const QFontMetrics& metrics) {
    Outline o;
    o.coverage = QImage(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    o.coverage.fill(Qt::transparent);
    {
        QPainter p(&o.coverage);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPoint(kOrigin, kBaseline), QString(QChar(c)));
    }
    o.advance = metrics.horizontalAdvance(QChar(c));
    for (int y = 0; y < kCanvas; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(o.coverage.constScanLine(y));
        for (int x = 0; x < kCanvas; ++x)
            if (qAlpha(line[x]) >= kDark) o.ink |= QRect(x, y, 1, 1);
    }
    return o;
}

struct Face {
    QFont font;
    std::vector<Outline> outlines;  // in the order of the groups' characters
    int top = 0;                    // canvas row of the glyphs' first row
};

// 12 pixels, or the largest size below at which every character fits the
// glyph height. The shadow row below the deepest descenders may be cut off:
// at 11 pixels, where it would fit, the letters lose too much.
Face fitFace(const std::vector<char16_t>& characters) {
    for (int size = 12; size >= 9; --size) {
        Face face;
        face.font = QFont(QStringLiteral("Liberation Sans"));
        face.font.setPixelSize(size);
        face.font.setHintingPreference(QFont::PreferFullHinting);
        const QFontMetrics metrics(face.font);
        QRect ink;
        for (char16_t c : characters) {
            face.outlines.push_back(drawOutline(c, face.font, metrics));
            ink |= face.outlines.back().ink;
        }
        if (ink.height() <= kGlyphHeight) {
            // The shadow row first, then what room is left goes above.
            face.top = ink.bottom() + 1 - kGlyphHeight + (ink.height() < kGlyphHeight ? 1 : 0);
            return face;
        }
    }
    throw Error(QStringLiteral("Liberation Sans does not fit a %1-pixel glyph").arg(kGlyphHeight));
}

// The outline reduced to black and the font's four palette colours: solid
// where the outline is nearly full, two shades along its edges, and the
// shadow where the pixel up and left is well inked and this one is not.
TBitmap32 reduceGlyph(const Outline& o, int top) {
    // A space is as wide as the renderer advances for one.
    const int left = o.ink.isEmpty() ? kOrigin : std::min(kOrigin, o.ink.left());
    const int right = o.ink.isEmpty() ? kOrigin + kSpaceAdvance - 2
                                      : std::max(kOrigin + o.advance - 1, o.ink.right());
    // One column more for the shadow of the rightmost ink.
    TBitmap32 glyph(right - left + 2, kGlyphHeight);
    const auto coverage = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kCanvas || y >= kCanvas) return 0;
        return qAlpha(o.coverage.pixel(x, y));
    };
    std::array<TColor32, 5> colors{clBlack32};
    for (int i = 0; i < 4; ++i)
        colors[std::size_t(i + 1)] = DecodePsxColor(kFontColors[std::size_t(i)]);
    for (int gy = 0; gy < glyph.Height(); ++gy)
        for (int gx = 0; gx < glyph.Width(); ++gx) {
            const int x = left + gx, y = top + gy;
            const int a = coverage(x, y);
            int entry = 0;
            if (a >= kFull)
                entry = 1;
            else if (a >= kLight)
                entry = 2;
            else if (a >= kDark)
                entry = 3;
            else if (coverage(x - 1, y - 1) >= kLight)
                entry = 4;
            glyph.SetPixel(gx, gy, colors[std::size_t(entry)]);
        }
    return glyph;
}

// Every safe write flushes to disk; a rebuild leaves the glyph files that
// are already as drawn, which is nearly all of them.
void saveGlyph(const TBitmap32& glyph, const QString& path) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == encodeBmp(glyph)) return;
    glyph.SaveToFile(path);
}

}  // namespace

void writeDemoFont(const QString& folder) {
    const std::vector<Group> groups = characterGroups();
    std::vector<char16_t> all;
    for (const Group& g : groups) all.insert(all.end(), g.characters.begin(), g.characters.end());
    const Face face = fitFace(all);

    TQXPrefs table{QStringList()};
    table.UseUTF8 = true;
    std::size_t n = 0;
    for (const Group& g : groups) {
        QString subFolder = g.folder;
        subFolder.replace(u'\\', u'/');
        if (!QDir().mkpath(folder + QLatin1Char('/') + subFolder))
            throw Error(
                QStringLiteral("Cannot create the folder \"%1\"").arg(folder + '/' + subFolder));
        for (char16_t c : g.characters) {
            saveGlyph(reduceGlyph(face.outlines[n++], face.top),
                      folder + QLatin1Char('/') + subFolder + fileName(c));
            table.AddValue(tableKey(c), g.folder + fileName(c));
        }
    }
    table.SavePrefs(folder + QStringLiteral("/font.txt"));
}

}  // namespace grave::demo

#include "tiny_font.h"

#include <QDir>

#include "qxPrefs.h"
#include "test_support.h"

namespace grave::test {

TBitmap32 tinyGlyph(char16_t key, int width, int height) {
    TBitmap32 glyph(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            glyph.SetPixel(
                x, y, Color32(uint8_t(0x40 + (key & 0x3F)), uint8_t(x + 1), uint8_t(16 * y + 1)));
    return glyph;
}

const std::vector<GlyphShape>& tinyFontShapes() {
    static const std::vector<GlyphShape> shapes = {
        {u'A', 5, 15},   {u'B', 3, 15},   {u'*', 4, 15},   {u'T', 4, 20},  {u'x', 100, 15},
        {u'w', 101, 15}, {u'y', 224, 15}, {u'v', 227, 15}, {u'z', 228, 15}};
    return shapes;
}

void writeTinyFont(const QString& appDir) {
    QDir(appDir).mkpath(QStringLiteral("font/sub"));
    QByteArray table = "\xEF\xBB\xBF; test font\r\n";
    for (const GlyphShape& g : tinyFontShapes()) {
        // Glyph files live in a sub-folder, named with the backslash.
        const QString name = QStringLiteral("g%1.bmp").arg(int(g.key));
        tinyGlyph(g.key, g.width, g.height)
            .SaveToFile(appDir + QStringLiteral("/font/sub/") + name);
        const QString key = g.key == u'*' ? QStringLiteral("$CHAR42") : QString(QChar(g.key));
        table += (key + QStringLiteral(" = sub\\") + name + QStringLiteral("\r\n")).toUtf8();
    }
    table += "e = missing.bmp\r\n";
    writeBytes(appDir + QStringLiteral("/font/font.txt"), table);
}

const BitmapFont& tinyFont() {
    static const BitmapFont font = [] {
        QStringList table;
        std::vector<TBitmap32> glyphs;
        for (const GlyphShape& g : tinyFontShapes()) {
            const QString key = g.key == u'*' ? QStringLiteral("$CHAR42") : QString(QChar(g.key));
            table << key + QStringLiteral(" = g.bmp");
            glyphs.push_back(tinyGlyph(g.key, g.width, g.height));
        }
        return BitmapFont(TQXPrefs(table), std::move(glyphs));
    }();
    return font;
}

std::map<char16_t, TBitmap32> tinyGlyphs() {
    std::map<char16_t, TBitmap32> glyphs;
    for (const GlyphShape& g : tinyFontShapes())
        glyphs[g.key] = tinyGlyph(g.key, g.width, g.height);
    return glyphs;
}

}  // namespace grave::test

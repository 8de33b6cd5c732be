#include "outline_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <algorithm>
#include FT_FREETYPE_H
#include <vector>

#include "error.h"

namespace grave {

struct OutlineFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    QString fileName;
    int pixelSize = 0;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

constexpr int kMaxPixelSize = 1000;

bool looksLikeFontPath(const QString& font) {
    static const char* const suffixes[] = {".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa"};
    if (font.contains(QLatin1Char('/'))) return true;
    for (const char* suffix : suffixes)
        if (font.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

// fontconfig compares family names without case and spaces.
QString familyKey(const QString& family) {
    QString key = family.toCaseFolded();
    key.remove(QLatin1Char(' '));
    return key;
}

bool isGenericFamily(const QString& key) {
    static const char* const generic[] = {"sans-serif", "sans",    "serif",   "monospace",
                                          "mono",       "cursive", "fantasy", "system-ui",
                                          "emoji",      "math"};
    for (const char* name : generic)
        if (key == QLatin1String(name)) return true;
    return false;
}

struct FontFile {
    QString path;
    int index = 0;
};

// The installed file of a family name, or a grave::Error when fontconfig
// only has a substitute of another family to offer.
FontFile findFamily(const QString& font) {
    const QString notFound =
        QStringLiteral(
            "Font \"%1\" not found: it is no font file, and no installed font has "
            "that family name")
            .arg(font);
    if (!FcInit())
        throw Error(QStringLiteral("Cannot look up \"%1\": fontconfig did not start").arg(font));
    const QByteArray name = font.toUtf8();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.constData()));
    if (!pattern) throw Error(notFound);
    FcChar8* asked = nullptr;
    const QString askedKey = FcPatternGetString(pattern, FC_FAMILY, 0, &asked) == FcResultMatch
                                 ? familyKey(QString::fromUtf8(reinterpret_cast<char*>(asked)))
                                 : QString();
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) throw Error(notFound);

    bool sameFamily = askedKey.isEmpty() || isGenericFamily(askedKey);
    FcChar8* family = nullptr;
    for (int i = 0;
         !sameFamily && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        sameFamily = familyKey(QString::fromUtf8(reinterpret_cast<char*>(family))) == askedKey;
    FontFile file;
    FcChar8* path = nullptr;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file.path = QFile::decodeName(reinterpret_cast<char*>(path));
        FcPatternGetInteger(match, FC_INDEX, 0, &file.index);
    }
    FcPatternDestroy(match);
    if (file.path.isEmpty()) throw Error(notFound);
    return file;
}

// Loads and renders the glyph of `index` into the face's slot, hinted, as
// 8-bit coverage; false when the font cannot draw it.
bool renderGlyph(FT_Face face, FT_UInt index) {
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL))
        return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return false;
    return face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
}

struct PlacedGlyph {
    QRect rect;  // relative to the pen start on the baseline, y down
    std::vector<uchar> coverage;
};

struct LineLayout {
    std::vector<PlacedGlyph> glyphs;
    qint64 advance = 0;  // 26.6
};

LineLayout layOut(FT_Face face, const QString& text, bool withBitmaps) {
    LineLayout line;
    FT_UInt previous = 0;
    const bool kerning = FT_HAS_KERNING(face);
    for (const char32_t codePoint : QStringView(text).toUcs4()) {
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (kerning && previous && index) {
            FT_Vector delta{};
            if (!FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta))
                line.advance += delta.x;
        }
        previous = index;
        if (withBitmaps) {
            if (!renderGlyph(face, index)) continue;
        } else if (FT_Load_Glyph(face, index,
                                 FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL)) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        if (withBitmaps && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
            const FT_Bitmap& bitmap = slot->bitmap;
            PlacedGlyph glyph;
            const int penX = int((line.advance + 32) >> 6);
            glyph.rect = QRect(penX + slot->bitmap_left, -slot->bitmap_top, int(bitmap.width),
                               int(bitmap.rows));
            glyph.coverage.resize(size_t(bitmap.width) * bitmap.rows);
            for (unsigned y = 0; y < bitmap.rows; ++y) {
                const uchar* row = bitmap.buffer + qint64(y) * bitmap.pitch;
                std::copy(row, row + bitmap.width,
                          glyph.coverage.begin() + qint64(y) * bitmap.width);
            }
            line.glyphs.push_back(std::move(glyph));
        }
        line.advance += slot->advance.x;
    }
    return line;
}

// Each pixel takes the largest coverage within `radius` (a round pen);
// the image keeps its size.
QImage dilate(const QImage& coverage, int radius) {
    QImage grown(coverage.size(), QImage::Format_Grayscale8);
    grown.fill(0);
    std::vector<QPoint> pen;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius + radius) pen.emplace_back(dx, dy);
    const int w = coverage.width();
    const int h = coverage.height();
    for (int y = 0; y < h; ++y) {
        const uchar* src = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar value = src[x];
            if (!value) continue;
            for (const QPoint& offset : pen) {
                const int tx = x + offset.x();
                const int ty = y + offset.y();
                if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                uchar& target = grown.scanLine(ty)[tx];
                target = std::max(target, value);
            }
        }
    }
    return grown;
}

QRect inkOf(const QImage& coverage) {
    int left = coverage.width(), right = -1, top = coverage.height(), bottom = -1;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* row = coverage.constScanLine(y);
        for (int x = 0; x < coverage.width(); ++x) {
            if (!row[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

OutlineFont::OutlineFont(std::shared_ptr<Face> face) : face_(std::move(face)) {}

OutlineFont OutlineFont::open(const QString& font, int pixelSize) {
    if (font.trimmed().isEmpty()) throw Error(QStringLiteral("No font given"));
    if (pixelSize < 1 || pixelSize > kMaxPixelSize)
        throw Error(QStringLiteral("Font size %1 is out of range: 1 to %2 pixels")
                        .arg(pixelSize)
                        .arg(kMaxPixelSize));
    FontFile file;
    const QFileInfo info(font);
    if (info.isFile()) {
        file.path = info.absoluteFilePath();
    } else if (looksLikeFontPath(font)) {
        throw Error(QStringLiteral("Cannot find the font file \"%1\"").arg(font));
    } else {
        file = findFamily(font);
    }
    if (!QFileInfo(file.path).isReadable())
        throw Error(QStringLiteral("Cannot read the font file \"%1\"").arg(file.path));

    auto face = std::make_shared<Face>();
    face->fileName = file.path;
    face->pixelSize = pixelSize;
    if (FT_Init_FreeType(&face->library)) {
        face->library = nullptr;
        throw Error(QStringLiteral("Cannot open \"%1\": FreeType did not start").arg(file.path));
    }
    const QByteArray path = QFile::encodeName(file.path);
    if (const FT_Error error =
            FT_New_Face(face->library, path.constData(), file.index, &face->face)) {
        face->face = nullptr;
        throw Error(error == FT_Err_Unknown_File_Format
                        ? QStringLiteral("\"%1\" is no font file FreeType can read").arg(file.path)
                        : QStringLiteral("Cannot read the font file \"%1\" (FreeType error %2)")
                              .arg(file.path)
                              .arg(error));
    }
    if (!FT_IS_SCALABLE(face->face))
        throw Error(QStringLiteral("\"%1\" holds bitmaps only, no outlines to draw at any size")
                        .arg(file.path));
    if (FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(pixelSize)))
        throw Error(QStringLiteral("Cannot size the font \"%1\" to %2 pixels")
                        .arg(file.path)
                        .arg(pixelSize));
    // Characters are looked up by Unicode; a symbol font without a Unicode
    // map keeps its own.
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    return OutlineFont(std::move(face));
}

QString OutlineFont::fileName() const {
    return face_->fileName;
}

QString OutlineFont::familyName() const {
    return face_->face->family_name ? QString::fromUtf8(face_->face->family_name) : QString();
}

QString OutlineFont::styleName() const {
    return face_->face->style_name ? QString::fromUtf8(face_->face->style_name) : QString();
}

int OutlineFont::pixelSize() const {
    return face_->pixelSize;
}

bool OutlineFont::hasGlyph(char32_t codePoint) const {
    return FT_Get_Char_Index(face_->face, FT_ULong(codePoint)) != 0;
}

int OutlineFont::ascent() const {
    return int((face_->face->size->metrics.ascender + 63) >> 6);
}

int OutlineFont::descent() const {
    return int((-face_->face->size->metrics.descender + 63) >> 6);
}

int OutlineFont::advance(const QString& text) const {
    return int((layOut(face_->face, text, false).advance + 32) >> 6);
}

OutlineTextImage OutlineFont::draw(const QString& text, int outline) const {
    outline = std::max(outline, 0);
    const LineLayout line = layOut(face_->face, text, true);
    const int width = int((line.advance + 32) >> 6);
    QRect box(0, -ascent(), std::max(width, 1), std::max(lineHeight(), 1));
    for (const PlacedGlyph& glyph : line.glyphs) box |= glyph.rect;
    box.adjust(-outline, -outline, outline, outline);

    OutlineTextImage result;
    result.origin = -box.topLeft();
    result.fill = QImage(box.size(), QImage::Format_Grayscale8);
    result.fill.fill(0);
    for (const PlacedGlyph& glyph : line.glyphs) {
        const QRect at = glyph.rect.translated(result.origin);
        for (int y = 0; y < at.height(); ++y) {
            uchar* row = result.fill.scanLine(at.top() + y) + at.left();
            const uchar* src = glyph.coverage.data() + qint64(y) * at.width();
            // Neighbouring letters share edge pixels: their coverage adds up.
            for (int x = 0; x < at.width(); ++x) row[x] = uchar(std::min(255, row[x] + src[x]));
        }
    }
    if (outline > 0) result.outline = dilate(result.fill, outline);
    result.ink = inkOf(outline > 0 ? result.outline : result.fill);
    return result;
}

QImage growCoverage(const QImage& coverage, int radius) {
    radius = std::max(radius, 0);
    const QImage source = coverage.convertToFormat(QImage::Format_Grayscale8);
    QImage padded(source.width() + 2 * radius, source.height() + 2 * radius,
                  QImage::Format_Grayscale8);
    padded.fill(0);
    for (int y = 0; y < source.height(); ++y)
        std::copy_n(source.constScanLine(y), source.width(), padded.scanLine(y + radius) + radius);
    return radius ? dilate(padded, radius) : padded;
}

}  // namespace grave

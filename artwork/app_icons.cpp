/*
 * Paints two application icons with QPainter and saves them as PNG files, one folder per size.
 * Both draw functions start from a transparent square image, lay their shapes out in 256-unit
 * coordinates scaled to the wanted size, and pick a detailed or a plainer, bolder layout by that
 * size. They share no state, so either can be called alone. writeAppIcons walks the sizes, makes
 * each folder before anything is saved there, and runs both functions from a small table.
 */
#include "app_icons.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "bitmap32.h"
#include "error.h"
#include "png_file.h"
#include "shapes.h"

namespace grave::demo {
namespace {

// Both icons are laid out on a 256-unit square. Fine detail that would
// only blur at menu sizes is left out below kDetailSize pixels.
constexpr qreal kUnits = 256;
constexpr int kDetailSize = 32;

QImage blankIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without the fill, whatever the drawing leaves
    // uncovered would show random colours.
    image.fill(Qt::transparent);
    return image;
}

// A pen `units` wide on the 256-unit square, never thinner than a pixel.
QPen outline(const QColor& color, qreal units, int size) {
    // kUnits / size is one pixel expressed in units. At 16 pixels that is 16 units, so a pen of 8
    // is widened to 16; at 64 pixels it is 4, and the 8 stays, two pixels wide.
    return QPen(color, std::max(units, kUnits / size), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The "G" of a 5 x 7 bitmap font, as the page editor's glyphs are made.
constexpr const char* kBitmapG[] = {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."};

}  // namespace

QImage drawGlyphaneIcon(int size) {
    QImage image = blankIcon(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = size / kUnits;
    p.scale(scale, scale);
    const bool detail = size >= kDetailSize;

    if (detail) {  // the mound the stone stands in
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(44, 78, 42));
        p.drawEllipse(QRectF(14, 214, 228, 38));
    }
    const QRectF stoneRect = detail ? QRectF(38, 10, 180, 226) : QRectF(24, 4, 208, 248);
    QLinearGradient face(stoneRect.left(), 0, stoneRect.right(), 0);
    face.setColorAt(0, QColor(86, 96, 120));
    face.setColorAt(1, QColor(44, 50, 68));
    p.setBrush(face);
    p.setPen(outline(QColor(22, 24, 32), 8, size));
    p.drawPath(tombstone(stoneRect));
    // From here to the next scale call, coordinates are pixels, not units.
    p.resetTransform();

    // The letter on whole pixels, so that it stays sharp at every size.
    const int cell = std::max(1, int(std::floor(size * 13.0 / kUnits)));
    // The cell is 13 units rounded down to whole pixels: size 48 gives 2.4, so 2, and a letter of
    // 10 x 14 pixels. Size 16 gives 0.8, which the minimum lifts to 1.
    const int glyphWidth = 5 * cell, glyphHeight = 7 * cell;
    const int left = (size - glyphWidth) / 2;
    const int top = int(std::lround(size * (detail ? 0.22 : 0.3)));
    const QColor ink(246, 236, 206), shadow(20, 18, 34);
    // Pass 0 paints the shadow and pass 1 the letter over it. Cells under 3 pixels start at pass
    // 1, as a shadow a whole pixel off would fill much of the letter's gaps.
    for (int pass = (cell >= 3 ? 0 : 1); pass < 2; ++pass) {
        const int offset = pass == 0 ? std::max(1, cell / 3) : 0;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (kBitmapG[row][col] == '#')
                    p.fillRect(left + col * cell + offset, top + row * cell + offset, cell, cell,
                               pass == 0 ? shadow : ink);
    }

    if (detail) {  // three lines of text: centred, left- and right-aligned
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(222, 210, 178));
        // The letter's end in pixels is turned back into units. At size 64 it ends at pixel 14 +
        // 21 = 35, which is unit 140, so the lines start at 156.
        const qreal lineTop = (top + glyphHeight) / scale + 16;
        p.drawRoundedRect(QRectF(82, lineTop, 92, 10), 3, 3);
        p.drawRoundedRect(QRectF(64, lineTop + 20, 100, 10), 3, 3);
        p.drawRoundedRect(QRectF(108, lineTop + 40, 84, 10), 3, 3);

        p.setPen(outline(QColor(92, 150, 70), 6, size));
        for (int x = 22; x <= 230; x += 13)
            p.drawLine(QPointF(x, 244), QPointF(x + 4, 226 + (x * 7) % 11));
    }
    return image;
}

QImage drawFramewickIcon(int size) {
    QImage image = blankIcon(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = size / kUnits;
    p.scale(scale, scale);
    const bool detail = size >= kDetailSize;

    // The strip, dark with light sprocket holes along both edges.
    const QRectF strip(4, 36, 248, 184);
    p.setPen(outline(QColor(8, 8, 10), 6, size));
    p.setBrush(QColor(34, 32, 36));
    p.drawRoundedRect(strip, 14, 14);
    const int holes = detail ? 7 : 4;
    // Eight units stay free at each end, so 232 are shared out: a pitch of about 33 for seven
    // holes, or 58 for four.
    const qreal pitch = (strip.width() - 16) / holes;
    const qreal holeSize = detail ? 18 : 30;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(232, 228, 214));
    for (int i = 0; i < holes; ++i) {
        const qreal x = strip.left() + 8 + pitch * (i + 0.5) - holeSize / 2;
        const qreal margin = detail ? 10 : 8;
        p.drawRoundedRect(QRectF(x, strip.top() + margin, holeSize, holeSize * 0.8), 3, 3);
        p.drawRoundedRect(
            QRectF(x, strip.bottom() - margin - holeSize * 0.8, holeSize, holeSize * 0.8), 3, 3);
    }

    // The frame: a night scene over a graveyard, as in the start picture.
    const QRectF frame = detail ? QRectF(22, 74, 212, 108) : QRectF(18, 86, 220, 84);
    QLinearGradient sky(0, frame.top(), 0, frame.bottom());
    sky.setColorAt(0, QColor(14, 18, 48));
    sky.setColorAt(1, QColor(52, 60, 104));
    p.setBrush(sky);
    p.drawRect(frame);
    p.save();
    p.setClipRect(frame);
    if (detail) {
        p.setBrush(QColor(240, 236, 206));
        p.drawEllipse(QPointF(196, 98), 13, 13);
        p.setBrush(QColor(10, 12, 20));
        QPainterPath hill;
        hill.moveTo(frame.left(), 150);
        hill.cubicTo(80, 128, 150, 160, frame.right(), 138);
        hill.lineTo(frame.bottomRight());
        hill.lineTo(frame.bottomLeft());
        hill.closeSubpath();
        p.drawPath(hill);
        for (int i = 0; i < 3; ++i)
            p.drawPath(tombstone(QRectF(50 + i * 62, 126 + (i % 2) * 10, 16, 30)));
    }
    p.restore();

    // The subtitle: a white line of words on the picture's lower edge.
    p.setBrush(QColor(255, 255, 255));
    const qreal textHeight = detail ? 12 : 22;
    const qreal textTop = frame.bottom() - textHeight - (detail ? 12 : 14);
    if (detail) {
        const qreal words[] = {34, 22, 46, 30};
        // The words and their three gaps add up to 132 + 30 = 162 units, so the row starts at 47
        // and is centred on 128. A word width changed above must be changed here too.
        qreal x = 128 - (34 + 22 + 46 + 30 + 3 * 10) / 2.0;
        for (qreal w : words) {
            p.drawRoundedRect(QRectF(x, textTop, w, textHeight), 3, 3);
            x += w + 10;
        }
    } else {
        p.drawRect(QRectF(48, textTop, 160, textHeight));
    }
    return image;
}

void writeAppIcons(const QString& folder) {
    const struct {
        const char* name;
        QImage (*draw)(int);
    } icons[] = {{"gravemoor-glyphane", drawGlyphaneIcon},
                 {"gravemoor-framewick", drawFramewickIcon}};
    for (int size : kIconSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        // mkpath also makes missing parents and succeeds for a folder that already exists, so a
        // repeated run gets past this check.
        if (!QDir().mkpath(dir))
            throw Error(QStringLiteral("Cannot create the folder \"%1\"").arg(dir));
        for (const auto& icon : icons) {
            TBitmap32 bitmap;
            bitmap.Assign(icon.draw(size));
            savePngFile(bitmap,
                        QStringLiteral("%1/%2.png").arg(dir, QString::fromLatin1(icon.name)));
        }
    }
}

}  // namespace grave::demo

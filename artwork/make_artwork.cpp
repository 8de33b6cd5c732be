// Draws the pictures the programs carry (About logo, Framewick's start
// picture, both programs' menu icons) and the demo files a newcomer without the game disc can open:
// Framewick's subtitle strip, and for Glyphane a page archive, its bitmap
// font and sample texts. Run by the build; needs no display.
//
// Pages 7, 45 and 88 of the demo archive (Page: 8, 46 and 89 in the editor)
// each lack one of the font's colours; demo_set.h holds the list, and the
// usage message prints it.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTextStream>

#include "app_icons.h"
#include "bitmap32.h"
#include "demo_font.h"
#include "demo_pages.h"
#include "demo_set.h"
#include "demo_texts.h"
#include "error.h"
#include "file_io.h"
#include "page_text_store.h"
#include "png_file.h"
#include "raw_track.h"
#include "shapes.h"
#include "subtitle_strip.h"

namespace {

using grave::demo::tombstone;

QFont font(const char* family, int pixelSize, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void savePng(const QImage& image, const QString& path) {
    TBitmap32 bitmap;
    bitmap.Assign(image);
    grave::savePngFile(bitmap, path);
}

// 150 x 150, transparent around a headstone with a lettered G.
QImage drawLogo() {
    QImage image(150, 150, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 70, 40));
    p.drawEllipse(QRectF(10, 122, 130, 24));

    const QPainterPath stone = tombstone(QRectF(32, 12, 86, 122));
    QLinearGradient face(32, 0, 118, 0);
    face.setColorAt(0, QColor(150, 156, 166));
    face.setColorAt(1, QColor(92, 98, 110));
    p.setBrush(face);
    p.setPen(QPen(QColor(50, 54, 62), 3));
    p.drawPath(stone);

    p.setPen(QColor(46, 50, 58));
    p.setFont(font("Liberation Serif", 64, true));
    p.drawText(QRectF(32, 36, 86, 80), Qt::AlignCenter, QStringLiteral("G"));

    p.setPen(QPen(QColor(70, 120, 60), 3, Qt::SolidLine, Qt::RoundCap));
    for (int x = 24; x <= 126; x += 9) p.drawLine(QPointF(x, 136), QPointF(x + 3, 126 + (x % 4)));
    return image;
}

// 320 x 576, every pixel opaque: Framewick's picture until a strip is open.
QImage drawSplash() {
    QImage image(320, 576, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 576);
    sky.setColorAt(0, QColor(8, 10, 28));
    sky.setColorAt(0.7, QColor(38, 44, 78));
    sky.setColorAt(1, QColor(16, 18, 26));
    p.fillRect(image.rect(), sky);

    QRadialGradient glow(230, 110, 70);
    glow.setColorAt(0, QColor(255, 250, 220, 120));
    glow.setColorAt(1, QColor(255, 250, 220, 0));
    p.fillRect(image.rect(), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 236, 210));
    p.drawEllipse(QPointF(230, 110), 26, 26);

    p.setBrush(QColor(12, 14, 20));
    QPainterPath hill;
    hill.moveTo(0, 430);
    hill.cubicTo(90, 380, 200, 450, 320, 400);
    hill.lineTo(320, 576);
    hill.lineTo(0, 576);
    hill.closeSubpath();
    p.drawPath(hill);
    for (int i = 0; i < 5; ++i) {
        const qreal x = 30 + i * 58, h = 34 + (i % 3) * 8;
        p.drawPath(tombstone(QRectF(x, 430 - h + (i % 2) * 10, 22, h + 20)));
    }

    p.setPen(QColor(232, 226, 200));
    p.setFont(font("Liberation Serif", 40, true));
    p.drawText(QRectF(0, 200, 320, 50), Qt::AlignCenter, QStringLiteral("Framewick"));
    p.setPen(QColor(180, 184, 200));
    p.setFont(font("Liberation Sans", 13));
    p.drawText(QRectF(0, 250, 320, 20), Qt::AlignCenter,
               QStringLiteral("Gravemoor MDEC Subtitle Converter"));
    p.setFont(font("Liberation Sans", 12));
    p.drawText(QRectF(0, 500, 320, 20), Qt::AlignCenter,
               QStringLiteral("Open a subtitle strip (*.RGB) to begin"));
    return image;
}

// A few subtitle lines, white on black, 320 pixels wide, with a partial row
// of bytes after the last whole row as real strips sometimes have.
QByteArray drawDemoStrip() {
    const QStringList lines = {
        QStringLiteral("The bell still tolls beneath Gravemoor."),
        QStringLiteral("Who carved these names, and when?"),
        QStringLiteral("Keep the lantern lit, Edda."),
        QStringLiteral("We leave at first light."),
    };
    constexpr int kLineHeight = 18;
    QImage image(grave::kSubsWidth, int(lines.size()) * kLineHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(250, 248, 236));
    p.setFont(font("Liberation Sans", 14, true));
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(0, i * kLineHeight, grave::kSubsWidth, kLineHeight), Qt::AlignCenter,
                   lines[i]);
    p.end();

    TBitmap32 bitmap;
    bitmap.Assign(image);
    QByteArray bytes = grave::encodeSubs(bitmap);
    bytes.append(QByteArray(int(grave::kSubsRowBytes / 2), char(0x40)));
    return bytes;
}

// The sample line must be wider than the page editor's text box (414 pixels
// of Liberation Sans at 16 pixels), so that the box's wrapping shows.
QByteArray sampleTexts() {
    const QString line = grave::demo::demoLongLine();
    const int width = QFontMetrics(font("Liberation Sans", 16)).horizontalAdvance(line);
    if (width <= 414)
        throw grave::Error(
            QStringLiteral("The long sample line is only %1 pixels wide").arg(width));
    return grave::encodeTextFile(grave::demo::demoTexts());
}

// The files of the demo disc that are not demo files of their own: the
// PlayStation's boot file, and a little XA audio the disc keeps in Form 2
// sectors (a rising tone in 4-bit ADPCM-like bytes; nothing plays it).
void writeDemoDiscFiles(const QString& root) {
    QDir().mkpath(root + QStringLiteral("/XA"));
    grave::writeFileSafely(root + QStringLiteral("/SYSTEM.CNF"),
                           QByteArray("BOOT = cdrom:\\GRAVE_00.01;1\r\nTCB = 4\r\nEVENT = 16\r\n"
                                      "STACK = 801FFF00\r\n"));
    QByteArray xa(8 * 2048, '\0');
    for (qsizetype i = 0; i < xa.size(); ++i) xa[i] = char((i * (1 + i / 2048)) & 0xFF);
    grave::writeFileSafely(root + QStringLiteral("/XA/MUSIC.XA"), xa);
}

// The demo disc's data track from genisoimage's cooked image: raw Mode 2
// sectors, XA/MUSIC.XA in Form 2; its sheet beside it.
void writeDemoDisc(const QString& iso, const QString& bin) {
    grave::writeFileSafely(bin, grave::rawTrackFromCooked(iso, 2, {QStringLiteral("XA/MUSIC.XA")}));
    QString cue = bin;
    cue.replace(
        QRegularExpression(QStringLiteral("\\.bin$"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral(".cue"));
    grave::writeFileSafely(cue, grave::cueSheetFor(QFileInfo(bin).fileName(), 2));
}

int usage() {
    QString lacking;
    for (const auto& p : grave::demo::kPagesLackingFontColor)
        lacking += QStringLiteral("  Page: %1 (archive page %2) lacks palette entry %3\n")
                       .arg(p.page + 1)
                       .arg(p.page)
                       .arg(p.entry);
    QTextStream(stderr)
        << "Usage: make_artwork logo|splash|demo-strip|demo-archive|demo-texts OUT\n"
           "       make_artwork demo-font|icons|demo-disc-files OUTDIR\n"
           "       make_artwork demo-disc ISO BIN (and BIN's .cue beside it)\n"
           "The demo archive's pages that lack one of the font's colours:\n"
        << lacking;
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Fonts need a GUI application; the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("demo-disc")) {
        try {
            writeDemoDisc(args[1], args[2]);
            return 0;
        } catch (const grave::Error& e) {
            QTextStream(stderr) << "make_artwork: " << e.message() << "\n";
            return 1;
        }
    }
    if (args.size() != 2) return usage();
    try {
        if (args[0] == QStringLiteral("logo"))
            savePng(drawLogo(), args[1]);
        else if (args[0] == QStringLiteral("splash"))
            savePng(drawSplash(), args[1]);
        else if (args[0] == QStringLiteral("demo-strip"))
            grave::writeFileSafely(args[1], drawDemoStrip());
        else if (args[0] == QStringLiteral("demo-archive"))
            grave::writeFileSafely(args[1], grave::demo::drawDemoArchive());
        else if (args[0] == QStringLiteral("demo-texts"))
            grave::writeFileSafely(args[1], sampleTexts());
        else if (args[0] == QStringLiteral("demo-font"))
            grave::demo::writeDemoFont(args[1]);
        else if (args[0] == QStringLiteral("demo-disc-files"))
            writeDemoDiscFiles(args[1]);
        else if (args[0] == QStringLiteral("icons"))
            grave::demo::writeAppIcons(args[1]);
        else
            return usage();
    } catch (const grave::Error& e) {
        QTextStream(stderr) << "make_artwork: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

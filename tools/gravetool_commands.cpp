#include "gravetool_commands.h"

#include <QDir>
#include <QRegularExpression>
#include <new>

#include "bitmap32.h"
#include "error.h"
#include "file_io.h"
#include "page_archive.h"
#include "png_file.h"

namespace grave::tool {
namespace {

const char kUsage[] =
    "Usage: gravetool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  convert IN OUT    Read any picture (BMP in all its forms, PNG, TIFF, ICO, ...)\n"
    "                    and write it as a 32-bit BMP, or as PNG when OUT ends in .png.\n"
    "  strip export STRIP.RGB OUT\n"
    "                    Write a subtitle strip as a 32-bit BMP (PNG when OUT ends in .png).\n"
    "  strip import PICTURE STRIP.RGB [--dry-run]\n"
    "                    Replace the strip's pixels with PICTURE, which must have the\n"
    "                    strip's size (320 x rows); --dry-run checks and writes nothing.\n"
    "\n"
    "  page export ARCHIVE PAGE OUT   (PAGE: 0 to 91, as in the archive)\n"
    "                    Write one page of the page archive (ZERAD.PIX): as a TIM file\n"
    "                    when OUT ends in .tim, else decoded as a BMP (.bmp) or PNG (.png).\n"
    "  page export ARCHIVE --all DIR [--format tim|bmp|png]\n"
    "                    Write all 92 pages as DIR/page-00.tim to page-91.tim (default\n"
    "                    TIM), or .bmp or .png.\n"
    "  page import ARCHIVE PAGE IN\n"
    "                    Copy a .tim file into the page (palette and pixels; another kind\n"
    "                    of TIM is copied all the same, with a warning), or encode\n"
    "                    any 256 x 192 picture with the page's own palette and report how\n"
    "                    many pixels had a colour not in it (they become index 0). The\n"
    "                    archive is then rewritten once, safely.\n"
    "                    PAGE is a page number from 0 to 91, as in the archive.\n"
    "\n"
    "  render --font FONTDIR --texts TEXTFILE ARCHIVE [--pages LIST]\n"
    "         [--out DIR [--format bmp|png]]\n"
    "                    Render every page's lines from TEXTFILE (the page editor's text\n"
    "                    file) with the bitmap font in FONTDIR (the folder holding\n"
    "                    font.txt), exactly as the page editor renders them, encode each\n"
    "                    with the page's own palette and save the archive once, safely.\n"
    "                    Pages without text are left alone unless --pages names them\n"
    "                    (LIST: page numbers 0 to 91, for example 0-9,12). With --out,\n"
    "                    write the rendered pages as DIR/page-00.bmp to page-91.bmp (or\n"
    "                    .png) instead and leave the archive alone. Prints per page how\n"
    "                    many pixels had a colour not in the page's palette (they become\n"
    "                    index 0); missing glyph files are reported on stderr.\n"
    "\n"
    "  --help            Show this text.\n"
    "\n"
    "Errors are printed on stderr and end the program with a non-zero exit code.\n";

}  // namespace

std::optional<int> parsePageNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int page = text.toInt();
    if (page >= kPageCount) return std::nullopt;
    return page;
}

void ensureFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw Error(cannotCreateMessage(path, QStringLiteral("The folder cannot be created")));
}

void writePicture(const TBitmap32& bitmap, const QString& path) {
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        savePngFile(bitmap, path);
    else
        bitmap.SaveToFile(path);
}

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    try {
        if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
            command == QStringLiteral("help")) {
            out << kUsage;
            return 0;
        }
        if (command == QStringLiteral("convert")) return convertCommand(rest, out, err);
        if (command == QStringLiteral("page")) return pageCommand(rest, out, err);
        if (command == QStringLiteral("strip")) return stripCommand(rest, out, err);
        if (command == QStringLiteral("render")) return renderCommand(rest, out, err);
        throw UsageError("unknown command '" + command.toStdString() + "'");
    } catch (const UsageError& e) {
        err << "gravetool: " << e.what() << "\nTry 'gravetool --help'.\n";
        return 2;
    } catch (const Error& e) {
        err << "gravetool: " << e.message() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "gravetool: Not enough memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "gravetool: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace grave::tool

// gravetool page export / import: single pages of the page archive to and
// from TIM files and pictures, on the same core code as the page editor.
#include <QDir>
#include <QFileInfo>

#include "bitmap32.h"
#include "bmp_file.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_archive.h"
#include "tim_file.h"

namespace grave::tool {
namespace {

int parsePage(const QString& text) {
    const std::optional<int> page = parsePageNumber(text);
    if (!page)
        throw UsageError("PAGE must be a number from 0 to " + std::to_string(kPageCount - 1) +
                         ", not '" + text.toStdString() + "'");
    return *page;
}

// "tim", "bmp" or "png" from a file name or a --format value; anything else
// is a usage error.
QString formatOf(const QString& suffix, const char* what) {
    const QString format = suffix.toLower();
    if (format != QLatin1String("tim") && format != QLatin1String("bmp") &&
        format != QLatin1String("png"))
        throw UsageError(std::string(what) + " must be tim, bmp or png, not '" +
                         suffix.toStdString() + "'");
    return format;
}

void exportPage(const PageArchive& archive, int page, const QString& format, const QString& path) {
    if (format == QLatin1String("tim")) {
        exportTimFile(archive, page, path);
        return;
    }
    PagePalette palette;
    TBitmap32 image;
    archive.DecodePage(page, palette, image);
    writePicture(image, path);
}

int exportCommand(const QStringList& args, QTextStream& out) {
    bool all = false;
    QString format;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--all")) {
            all = true;
        } else if (arg == QLatin1String("--format")) {
            if (i + 1 >= args.size()) throw UsageError("--format needs tim, bmp or png");
            format = formatOf(args[++i], "--format");
        } else if (arg.startsWith(QLatin1String("--format="))) {
            format = formatOf(arg.mid(9), "--format");
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError("unknown option '" + arg.toStdString() + "'");
        } else {
            positional << arg;
        }
    }

    if (!all) {
        if (!format.isEmpty())
            throw UsageError("--format goes with --all; OUT's suffix gives the format");
        if (positional.size() != 3) throw UsageError("page export takes ARCHIVE PAGE OUT");
        const int page = parsePage(positional[1]);
        const QString& path = positional[2];
        const QString fileFormat = formatOf(QFileInfo(path).suffix(), "OUT's suffix");
        const PageArchive archive = PageArchive::Load(positional[0]);
        exportPage(archive, page, fileFormat, path);
        out << "Wrote page " << page << " to " << path << "\n";
        return 0;
    }

    if (positional.size() != 2) throw UsageError("page export --all takes ARCHIVE and DIR");
    if (format.isEmpty()) format = QStringLiteral("tim");
    const PageArchive archive = PageArchive::Load(positional[0]);
    const QString& dirPath = positional[1];
    ensureFolder(dirPath);
    const QDir dir(dirPath);
    for (int page = 0; page < kPageCount; ++page)
        exportPage(
            archive, page, format,
            dir.filePath(
                QStringLiteral("page-%1.%2").arg(page, 2, 10, QLatin1Char('0')).arg(format)));
    out << "Wrote " << kPageCount << " pages to " << dirPath << "\n";
    return 0;
}

int importCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 3) throw UsageError("page import takes ARCHIVE PAGE IN");
    const QString& archivePath = args[0];
    const int page = parsePage(args[1]);
    const QString& in = args[2];
    PageArchive archive = PageArchive::Load(archivePath);

    if (QFileInfo(in).suffix().compare(QLatin1String("tim"), Qt::CaseInsensitive) == 0) {
        const QByteArray tim = readWholeFile(in);
        importTim(archive, page, tim, in);
        // Other tools write other headers, so the bytes are copied all the
        // same; but a file of another kind should not go in without a word.
        const QString problems = timFormProblems(tim);
        if (!problems.isEmpty()) {
            err << "gravetool: warning: \"" << in
                << "\" is not a 4-bit TIM with one 16-colour table and a 256 x 192 picture ("
                << problems << "); its bytes are copied as they stand\n";
            err.flush();
        }
        archive.Save(archivePath);
        out << "Imported " << in << " into page " << page << " of " << archivePath << "\n";
        return 0;
    }

    const TBitmap32 picture = loadBitmapFile(in);
    if (picture.Width() != kPageWidth || picture.Height() != kPageHeight)
        throw Error(QStringLiteral("The picture \"%1\" is %2 x %3 pixels, but a page is %4 x %5")
                        .arg(in)
                        .arg(picture.Width())
                        .arg(picture.Height())
                        .arg(kPageWidth)
                        .arg(kPageHeight));
    const qint64 unmatched = archive.EncodePage(picture, page, archive.Palette(page));
    archive.Save(archivePath);
    out << "Imported " << in << " into page " << page << " of " << archivePath << "\n";
    out << "Pixels with a colour not in the page's palette (written as index 0): " << unmatched
        << "\n";
    return 0;
}

}  // namespace

int pageCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) throw UsageError("page needs 'export' or 'import'");
    const QString& action = args.first();
    if (action == QLatin1String("export")) return exportCommand(args.mid(1), out);
    if (action == QLatin1String("import")) return importCommand(args.mid(1), out, err);
    throw UsageError("unknown page command '" + action.toStdString() + "'");
}

}  // namespace grave::tool

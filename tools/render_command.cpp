// gravetool render: the batch build of a translated archive. Every page's
// stored lines are rendered as the page editor renders them and encoded with
// that page's own palette, exactly as ">" in the editor writes them.
#include <QDir>
#include <array>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_document.h"

namespace grave::tool {
namespace {

using PageSet = std::array<bool, kPageCount>;

int pageNumber(const QString& text, const QString& list) {
    const std::optional<int> page = parsePageNumber(text);
    if (!page)
        throw UsageError("--pages takes page numbers from 0 to " + std::to_string(kPageCount - 1) +
                         " (for example 0-9,12), not '" + list.toStdString() + "'");
    return *page;
}

// "0-9,12": single pages and ascending ranges, separated by commas.
PageSet parsePageList(const QString& list) {
    PageSet pages{};
    for (const QString& item : list.split(u',')) {
        const qsizetype dash = item.indexOf(u'-');
        const int first = pageNumber(dash < 0 ? item : item.left(dash), list);
        const int last = dash < 0 ? first : pageNumber(item.mid(dash + 1), list);
        if (last < first)
            throw UsageError("--pages range '" + item.toStdString() + "' runs backwards");
        for (int page = first; page <= last; ++page) pages[std::size_t(page)] = true;
    }
    return pages;
}

struct RenderOptions {
    QString fontDir, textsPath, archivePath, outDir, format = QStringLiteral("bmp");
    bool pagesGiven = false;
    PageSet pages{};
};

RenderOptions parseOptions(const QStringList& args) {
    RenderOptions o;
    bool formatGiven = false;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(u'=')) {
            value = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
            hasValue = true;
        }
        auto take = [&]() -> QString {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw UsageError(arg.toStdString() + " needs a value");
            return args[++i];
        };
        if (arg == QLatin1String("--font")) {
            o.fontDir = take();
        } else if (arg == QLatin1String("--texts")) {
            o.textsPath = take();
        } else if (arg == QLatin1String("--pages")) {
            o.pages = parsePageList(take());
            o.pagesGiven = true;
        } else if (arg == QLatin1String("--out")) {
            o.outDir = take();
        } else if (arg == QLatin1String("--format")) {
            o.format = take().toLower();
            formatGiven = true;
            if (o.format != QLatin1String("bmp") && o.format != QLatin1String("png"))
                throw UsageError("--format must be bmp or png");
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError("unknown option '" + arg.toStdString() + "'");
        } else {
            positional << arg;
        }
    }
    if (o.fontDir.isEmpty() || o.textsPath.isEmpty() || positional.size() != 1)
        throw UsageError("render takes --font FONTDIR --texts TEXTFILE ARCHIVE");
    if (formatGiven && o.outDir.isEmpty()) throw UsageError("--format goes with --out");
    o.archivePath = positional.first();
    return o;
}

}  // namespace

int renderCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const RenderOptions o = parseOptions(args);

    // Everything is read and checked before anything is written.
    PageDocument document;
    QStringList missing;
    document.SetFont(loadBitmapFontFolder(o.fontDir, missing));
    missing.removeDuplicates();
    for (const QString& message : missing) err << message << "\n";
    document.LoadTexts(o.textsPath);
    document.OpenArchive(o.archivePath);
    if (!o.outDir.isEmpty()) ensureFolder(o.outDir);

    int rendered = 0;
    for (int page = 0; page < kPageCount; ++page) {
        const QStringList& lines = document.PageText(page);
        // Pages nobody has translated yet keep what the archive holds.
        if (o.pagesGiven ? !o.pages[std::size_t(page)] : lines.isEmpty()) continue;
        document.ClearPageImage();
        document.RenderText(lines);
        // With --out the archive in memory still takes the page, for the
        // count, but is never saved.
        const qint64 unmatched = document.EncodeImage(document.PageImage(), page);
        if (!o.outDir.isEmpty())
            writePicture(
                document.PageImage(),
                QDir(o.outDir).filePath(
                    QStringLiteral("page-%1.%2").arg(page, 2, 10, QLatin1Char('0')).arg(o.format)));
        out << "Page " << page << ": " << unmatched
            << " pixels with a colour not in the page's palette\n";
        ++rendered;
    }

    if (!o.outDir.isEmpty()) {
        out << "Wrote " << rendered << " pages to " << o.outDir << "\n";
    } else if (rendered == 0) {
        out << "No page has text; " << o.archivePath << " was not written\n";
    } else {
        document.SaveArchive();
        out << "Wrote " << rendered << " pages into " << o.archivePath << "\n";
    }
    return 0;
}

}  // namespace grave::tool

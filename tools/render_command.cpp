// gravetool render: the batch build of a translated archive. Every page's
// stored lines are rendered as the page editor renders them and encoded with
// that page's own palette, exactly as ">" in the editor writes them.
#include <QDir>
#include <algorithm>
#include <set>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_check.h"
#include "page_document.h"

namespace grave::tool {

int renderCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    static const CommandSpec spec{
        QStringLiteral("render"),
        {QStringLiteral("--font FONTDIR --texts TEXTFILE ARCHIVE [--pages LIST] [--out DIR "
                        "[--format bmp|png]]")},
        QStringLiteral(
            "Render every page's lines from TEXTFILE (the page editor's text file) with the\n"
            "bitmap font in FONTDIR (the folder holding font.txt), exactly as the page\n"
            "editor renders them, encode each with the page's own palette and save the\n"
            "archive once, safely. Pages without text are left alone unless --pages names\n"
            "them. With --out, write the rendered pages as DIR/page-00.bmp to page-91.bmp\n"
            "(or .png) instead and leave the archive alone. Prints per page how many pixels\n"
            "had a colour not in the page's palette (they become index 0). Before anything\n"
            "is written, what 'gravetool check' finds on those pages goes to stderr.\n"),
        {QCommandLineOption(QStringLiteral("font"), QStringLiteral("The folder holding font.txt."),
                            QStringLiteral("FONTDIR")),
         QCommandLineOption(QStringLiteral("texts"), QStringLiteral("The page text file."),
                            QStringLiteral("TEXTFILE")),
         QCommandLineOption(QStringLiteral("pages"),
                            QStringLiteral("Only these pages, with text or not (0-9,12)."),
                            QStringLiteral("LIST")),
         QCommandLineOption(QStringLiteral("out"),
                            QStringLiteral("Write page files into DIR, not the archive."),
                            QStringLiteral("DIR")),
         QCommandLineOption(QStringLiteral("format"),
                            QStringLiteral("The format of --out: bmp (default) or png."),
                            QStringLiteral("FORMAT"))}};
    const CommandLine line(spec, args, 1, 1);
    const QString fontDir = line.value(QStringLiteral("font"));
    const QString textsPath = line.value(QStringLiteral("texts"));
    if (fontDir.isEmpty() || textsPath.isEmpty())
        line.fail(QStringLiteral("takes --font FONTDIR --texts TEXTFILE ARCHIVE"));
    const bool pagesGiven = line.isSet(QStringLiteral("pages"));
    const PageSet pages =
        pagesGiven ? parsePageList(line, line.value(QStringLiteral("pages"))) : PageSet{};
    const QString outDir = line.value(QStringLiteral("out"));
    QString format = QStringLiteral("bmp");
    if (line.isSet(QStringLiteral("format"))) {
        if (outDir.isEmpty()) line.fail(QStringLiteral("--format goes with --out"));
        format = line.value(QStringLiteral("format")).toLower();
        if (format != QLatin1String("bmp") && format != QLatin1String("png"))
            line.fail(QStringLiteral("--format must be bmp or png, not '%1'")
                          .arg(line.value(QStringLiteral("format"))));
    }
    const QString archivePath = line.arguments().first();

    // Everything is read and checked before anything is written.
    PageDocument document;
    QStringList missing;
    document.SetFont(loadToolFont(fontDir, missing));
    const QByteArray textBytes = readWholeFile(textsPath);
    document.LoadTexts(textsPath);
    // The strict load took the file, so the lenient scan holds the same lines,
    // each with the line it came from.
    const ScannedTexts scanned = scanTextFile(textBytes);
    document.OpenArchive(archivePath);

    std::vector<int> rendered;
    std::vector<PageChange> changes;
    std::vector<qint64> unmatched;
    std::vector<TBitmap32> images;
    std::vector<Finding> findings;
    for (int page = 0; page < kPageCount; ++page) {
        const QStringList& lines = document.PageText(page);
        // Pages nobody has translated yet keep what the archive holds.
        if (pagesGiven ? !pages[std::size_t(page)] : lines.isEmpty()) continue;
        document.ClearPageImage();
        document.RenderText(lines);
        // With --out the page is still encoded, for the count.
        QByteArray bytes;
        const qint64 misses = document.EncodePageImage(document.PageImage(), page, bytes);
        changes.push_back({page, std::move(bytes)});
        for (Finding& f : checkPageLines(page, scanned.pages[std::size_t(page)], document.Font()))
            findings.push_back(std::move(f));
        const Finding palette =
            paletteMissFinding(page, std::max(scanned.headerLines[std::size_t(page)], 1), misses);
        if (!palette.message.isEmpty()) findings.push_back(palette);
        rendered.push_back(page);
        unmatched.push_back(misses);
        if (!outDir.isEmpty()) images.push_back(document.PageImage());
    }

    for (const QString& report : missing) err << report << "\n";
    for (const Finding& f : sortedFindings(std::move(findings)))
        err << findingText(textsPath, f) << "\n";
    err.flush();

    if (!outDir.isEmpty()) ensureFolder(outDir);
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        const int page = rendered[i];
        if (!outDir.isEmpty())
            writePicture(
                images[i],
                QDir(outDir).filePath(
                    QStringLiteral("page-%1.%2").arg(page, 2, 10, QLatin1Char('0')).arg(format)));
        out << "Page " << page << ": "
            << counted(unmatched[i], QStringLiteral("pixel"), QStringLiteral("pixels"))
            << " with a colour not in the page's palette\n";
    }

    const QString pagesText =
        counted(qint64(rendered.size()), QStringLiteral("page"), QStringLiteral("pages"));
    if (!outDir.isEmpty()) {
        out << "Wrote " << pagesText << " to " << outDir << " (" << format.toUpper() << ")\n";
    } else if (rendered.empty()) {
        out << "No page has text; " << archivePath << " was not written\n";
    } else {
        // One write of the file, merged into it as it now stands, with a
        // backup of every page it replaces.
        const PageWriteResult result = document.WritePages(std::move(changes));
        if (!result.written()) throw Error(pageWriteRefusal(result, archivePath));
        out << "Wrote " << pagesText << " into " << archivePath
            << "; what they held before is kept in " << document.BackupFolder() << "\n";
    }
    return 0;
}

}  // namespace grave::tool

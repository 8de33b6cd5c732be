// gravetool check: everything a page text will lose on its way into the
// game, listed before anything is written, one finding a line in the form
// editors jump to.
#include <algorithm>
#include <set>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_check.h"
#include "page_document.h"

namespace grave::tool {

int checkCommand(const QStringList& args, QTextStream& out, QTextStream&) {
    static const CommandSpec spec{
        QStringLiteral("check"),
        {QStringLiteral("--font FONTDIR --texts TEXTFILE [--archive ARCHIVE] [--pages LIST]")},
        QStringLiteral(
            "List what the page texts will lose in the game, one finding a line as\n"
            "TEXTFILE:LINE: page N: message: characters the font in FONTDIR lacks, lines\n"
            "wider than the text area after their alignment, lines after the 12th, and\n"
            "the faults of the text file (all of them). With --archive, also the pages\n"
            "whose palette lacks colours their rendered text uses. Checks the pages with\n"
            "text, or those --pages names. Exit code 0 when nothing was found, 1 when\n"
            "something was.\n"),
        {QCommandLineOption(QStringLiteral("font"), QStringLiteral("The folder holding font.txt."),
                            QStringLiteral("FONTDIR")),
         QCommandLineOption(QStringLiteral("texts"), QStringLiteral("The page text file."),
                            QStringLiteral("TEXTFILE")),
         QCommandLineOption(QStringLiteral("archive"),
                            QStringLiteral("The page archive whose palettes to check against."),
                            QStringLiteral("ARCHIVE")),
         QCommandLineOption(QStringLiteral("pages"),
                            QStringLiteral("Only these pages, with text or not (0-9,12)."),
                            QStringLiteral("LIST"))}};
    const CommandLine line(spec, args, 0, 0);
    const QString fontDir = line.value(QStringLiteral("font"));
    const QString textsPath = line.value(QStringLiteral("texts"));
    if (fontDir.isEmpty() || textsPath.isEmpty())
        line.fail(QStringLiteral("takes --font FONTDIR --texts TEXTFILE"));
    const bool pagesGiven = line.isSet(QStringLiteral("pages"));
    const PageSet pages =
        pagesGiven ? parsePageList(line, line.value(QStringLiteral("pages"))) : PageSet{};
    const QString archivePath = line.value(QStringLiteral("archive"));

    PageDocument document;
    QStringList missing;
    document.SetFont(loadToolFont(fontDir, missing));
    const ScannedTexts scanned = scanTextFile(readWholeFile(textsPath));
    if (!archivePath.isEmpty()) document.OpenArchive(archivePath);

    std::vector<Finding> findings;
    for (const TextFileFault& fault : scanned.faults) findings.push_back(faultFinding(fault));
    for (int page = 0; page < kPageCount; ++page) {
        const std::vector<ScannedLine>& lines = scanned.pages[std::size_t(page)];
        if (pagesGiven ? !pages[std::size_t(page)] : lines.empty()) continue;
        for (Finding& f : checkPageLines(page, lines, document.Font()))
            findings.push_back(std::move(f));
        if (!document.HasArchive()) continue;
        // The page as render would write it; the archive in memory is never saved.
        document.ClearPageImage();
        document.RenderText(scanned.pageText(page));
        const Finding palette =
            paletteMissFinding(page, std::max(scanned.headerLines[std::size_t(page)], 1),
                               document.EncodeImage(document.PageImage(), page));
        if (!palette.message.isEmpty()) findings.push_back(palette);
    }

    for (const QString& report : missing) out << report << "\n";
    const std::vector<Finding> sorted = sortedFindings(std::move(findings));
    std::set<int> pagesFound;
    for (const Finding& f : sorted) {
        out << findingText(textsPath, f) << "\n";
        if (f.page >= 0) pagesFound.insert(f.page);
    }
    const qint64 count = qint64(missing.size()) + qint64(sorted.size());
    out << findingSummary(count, qint64(pagesFound.size())) << "\n";
    return count > 0 ? 1 : 0;
}

}  // namespace grave::tool

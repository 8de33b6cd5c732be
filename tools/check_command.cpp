// gravetool check: everything a page text will lose on its way into the
// game, listed before anything is written, one finding a line in the form
// editors jump to.
#include <algorithm>
#include <future>
#include <memory>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_check.h"
#include "page_document.h"
#include "page_findings.h"
#include "page_overview.h"
#include "spell_checker.h"
#include "spelling_session.h"

namespace grave::tool {

int checkCommand(const CommandLine& line, QTextStream& out, QTextStream&) {
    const PageTextArguments a = pageTextArguments(line);
    const QString& textsPath = a.textsPath;
    const QString archivePath = line.value(QStringLiteral("archive"));

    // The dictionary loads while the font and the texts are read.
    std::future<std::unique_ptr<SpellChecker>> spellingLoad = startSpellingLoad(line, textsPath);

    PageDocument document;
    QStringList missing;
    document.SetFont(loadToolFont(a.fontDir, missing));
    const ScannedTexts scanned = scanTextFile(readWholeFile(textsPath));
    if (!archivePath.isEmpty()) document.OpenArchive(archivePath);
    const SpellingSessionPtr spelling = startSpellingSession(spellingLoad, scanned, a);

    std::vector<PageFindings> pages;
    for (int page = 0; page < kPageCount; ++page) {
        const std::vector<ScannedLine>& lines = scanned.pages[std::size_t(page)];
        if (!a.wanted(page, !lines.empty())) continue;
        std::vector<Finding> unknownWords;
        if (spelling) unknownWords = spelling->findings(page, lines);
        // The page as render would write it; the archive is never written.
        qint64 misses = 0;
        if (document.HasArchive()) {
            const QStringList text = scanned.pageText(page);
            misses =
                pageOutcome(document.ArchiveFile(), page, text, renderedPage(text, document.Font()))
                    .misses;
        }
        pages.push_back(pageFindings(page, lines, document.Font(), misses,
                                     std::max(scanned.headerLines[std::size_t(page)], 1),
                                     std::move(unknownWords)));
    }

    for (const QString& report : missing) out << report << "\n";
    // Unknown words after what the game will lose.
    const TextFindings found = textFindings(scanned.faults, pages);
    for (const Finding& f : found.findings) out << findingText(textsPath, f) << "\n";
    const qint64 count = qint64(missing.size()) + qint64(found.findings.size());
    out << findingSummary(count, found.pages) << "\n";
    return count > 0 ? 1 : 0;
}

}  // namespace grave::tool

// gravetool check: everything a page text will lose on its way into the
// game, listed before anything is written, one finding a line in the form
// editors jump to.
#include <algorithm>
#include <future>
#include <memory>
#include <set>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_check.h"
#include "page_document.h"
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
    std::unique_ptr<SpellingSession> spelling;
    if (spellingLoad.valid()) {
        spelling = std::make_unique<SpellingSession>(spellingLoad.get(), 3);
        for (int page = 0; page < kPageCount; ++page) {
            const std::vector<ScannedLine>& lines = scanned.pages[std::size_t(page)];
            if (a.wanted(page, !lines.empty())) spelling->expect(lines);
        }
    }

    std::vector<Finding> findings, unknownWords;
    for (const TextFileFault& fault : scanned.faults) findings.push_back(faultFinding(fault));
    for (int page = 0; page < kPageCount; ++page) {
        const std::vector<ScannedLine>& lines = scanned.pages[std::size_t(page)];
        if (!a.wanted(page, !lines.empty())) continue;
        for (Finding& f : checkPageLines(page, lines, document.Font()))
            findings.push_back(std::move(f));
        if (spelling)
            for (Finding& f : spelling->findings(page, lines)) unknownWords.push_back(std::move(f));
        if (!document.HasArchive()) continue;
        // The page as render would write it; the archive in memory is never saved.
        document.ClearPageImage();
        document.RenderText(scanned.pageText(page));
        const Finding palette =
            paletteMissFinding(page, std::max(scanned.headerLines[std::size_t(page)], 1),
                               document.EncodePicture(document.PageImage(), page).misses);
        if (!palette.message.isEmpty()) findings.push_back(palette);
    }

    for (const QString& report : missing) out << report << "\n";
    // Unknown words after what the game will lose.
    std::vector<Finding> sorted = collapsedFindings(sortedFindings(std::move(findings)));
    for (Finding& f : sortedFindings(std::move(unknownWords))) sorted.push_back(std::move(f));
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

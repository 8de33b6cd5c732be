// gravetool fit: the lines of the text file that the text area cuts, broken
// where the renderer cuts them, with the page editor's own fitting. Only the
// bytes of the changed lines change; the rest of the file stays as it was.
#include <QStringEncoder>
#include <set>

#include "bitmap_font.h"
#include "error.h"
#include "file_io.h"
#include "gravetool_commands.h"
#include "page_check.h"
#include "page_fit.h"
#include "page_text_file.h"
#include "page_text_scan.h"

namespace grave::tool {
namespace {

QString quotedLines(const QStringList& lines) {
    QStringList quoted;
    for (const QString& line : lines) quoted << QLatin1Char('"') + line + QLatin1Char('"');
    return quoted.join(QStringLiteral(" / "));
}

QString changeText(const QString& line, const QStringList& replacement) {
    if (replacement.size() == 1 && replacement[0] == line + QLatin1Char(' '))
        return QStringLiteral("ends in a space now, so its last pixel column shows");
    if (replacement.size() == 1) return QStringLiteral("now ") + quotedLines(replacement);
    return QStringLiteral("broken into %1 lines: ").arg(replacement.size()) +
           quotedLines(replacement);
}

// The line break a new line takes: the one of the line it comes from, else
// (the file's last line has none) the first in the file, else CR LF.
QByteArray breakFor(const QByteArray& bytes, const ScannedLine& line) {
    if (line.next > line.end) return bytes.mid(line.end, line.next - line.end);
    const qsizetype at = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    if (cr >= 0 && (at < 0 || cr < at))
        return bytes.mid(cr, cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? 2 : 1);
    if (at >= 0) return QByteArrayLiteral("\n");
    return QByteArrayLiteral("\r\n");
}

}  // namespace

int fitCommand(const CommandLine& line, QTextStream& out, QTextStream& err) {
    const PageTextArguments a = pageTextArguments(line);
    const bool dryRun = line.isSet(QStringLiteral("dry-run"));

    QStringList missing;
    const BitmapFont font = loadToolFont(a.fontDir, missing);
    // Held from the read to the write; refused while a page editor keeps its
    // texts in the file, as its next save would write over the fit.
    FileWriteLock lock(a.textsPath);
    if (!dryRun) takeTextFileLock(lock, a.textsPath);
    const QByteArray bytes = readWholeFile(a.textsPath);
    // A file the page editor would refuse is not touched.
    const ScannedTexts scanned = scanTextFile(bytes, ScanMode::Strict, a.textsPath);
    // A glyph missing from the folder makes its lines narrower than they
    // will be once it is there.
    for (const QString& report : missing) err << "gravetool: warning: " << report << "\n";
    err.flush();

    QStringEncoder encoder(QStringEncoder::Utf8);
    std::vector<LineBytes> replacements;
    std::set<int> pagesChanged;
    for (int page = 0; page < kPageCount; ++page) {
        const std::vector<ScannedLine>& lines = scanned.pages[std::size_t(page)];
        if (!a.wanted(page, !lines.empty())) continue;
        std::vector<FitChange> changes;
        const QStringList fitted = fitPageLines(scanned.pageText(page), font, &changes);
        for (const FitChange& change : changes) {
            const ScannedLine& was = lines[std::size_t(change.line)];
            out << a.textsPath << ':' << was.fileLine << ": " << pageName(page) << ": "
                << changeText(was.text, change.replacement) << "\n";
            const QByteArray lineBreak = breakFor(bytes, was);
            QByteArray encoded;
            for (qsizetype i = 0; i < change.replacement.size(); ++i) {
                if (i > 0) encoded += lineBreak;
                encoded += QByteArray(encoder.encode(change.replacement[i]));
            }
            replacements.push_back({was.begin, was.end, std::move(encoded)});
            pagesChanged.insert(page);
        }
        if (!changes.empty() && fitted.size() > kShownLineCount)
            out << a.textsPath << ':' << lines.front().fileLine << ": " << pageName(page)
                << ": note: the page has " << fitted.size() << " lines now; a page shows "
                << kShownLineCount << "\n";
    }

    const qint64 count = qint64(replacements.size());
    if (count == 0) {
        out << "nothing to fit\n";
        return 0;
    }
    out << counted(count, QStringLiteral("line"), QStringLiteral("lines")) << " fitted on "
        << counted(qint64(pagesChanged.size()), QStringLiteral("page"), QStringLiteral("pages"));
    if (dryRun) {
        out << "; nothing written\n";
        return 1;
    }
    writeFileSafely(a.textsPath, withLinesReplaced(bytes, std::move(replacements)));
    out << "; wrote " << a.textsPath << "\n";
    return 0;
}

}  // namespace grave::tool

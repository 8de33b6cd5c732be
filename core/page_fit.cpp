#include "page_fit.h"

#include "bitmap_font.h"
#include "page_check.h"
#include "page_renderer.h"

namespace grave {
namespace {

bool isSpace(QChar c) {
    return c == u' ';
}

// Breaks lines as the check sees them: a piece fits when cutOfLine finds no
// drawn pixel lost.
class Fitter {
  public:
    explicit Fitter(const BitmapFont& font) : font_(font) {}

    // `line` cut by the text area, as lines that fit.
    QStringList fit(const QString& line) const {
        const LinePlacement placement = placeLine(line, font_);
        const QString marks = line.left(placement.textStart);
        const bool rightAligned = marks == QLatin1String("+");
        QStringList pieces;
        QString rest = line.mid(placement.textStart);
        for (;;) {
            const QString whole = settled(marks + rest, rightAligned);
            if (fits(whole)) {
                pieces << whole;
                return pieces;
            }
            const qsizetype cut = breakAt(marks, rest, rightAligned);
            QString piece = rest.left(cut);
            while (!piece.isEmpty() && isSpace(piece.back())) piece.chop(1);
            pieces << settled(marks + piece, rightAligned);
            qsizetype next = cut;
            while (next < rest.size() && isSpace(rest[next])) ++next;
            rest = rest.mid(next);
            if (rest.isEmpty()) return pieces;
        }
    }

    bool fits(const QString& line) const { return !cutOfLine(line, font_).inkLost; }

  private:
    // A right-aligned line loses its last column to the renderer's rule; a
    // space at its end is the fix, when that alone makes the line fit.
    QString settled(const QString& line, bool rightAligned) const {
        if (!rightAligned || line.endsWith(u' ')) return line;
        const LineCut cut = cutOfLine(line, font_);
        if (!cut.lastColumnOnly) return line;
        const QString spaced = line + QLatin1Char(' ');
        return fits(spaced) ? spaced : line;
    }

    bool pieceFits(const QString& marks, const QString& rest, qsizetype end,
                   bool rightAligned) const {
        QString piece = rest.left(end);
        while (!piece.isEmpty() && isSpace(piece.back())) piece.chop(1);
        return fits(settled(marks + piece, rightAligned));
    }

    // Where the first piece of `rest` ends: the longest run of words that
    // fits, or else the longest start of the first word (one character at
    // least, so the breaking ends).
    qsizetype breakAt(const QString& marks, const QString& rest, bool rightAligned) const {
        const std::vector<qint64> columns = lineColumns(rest, 0, font_);
        qsizetype firstInk = 0;
        while (firstInk < rest.size() && isSpace(rest[firstInk])) ++firstInk;
        // Breaks at the start of each run of spaces after a word, longest first.
        std::vector<qsizetype> breaks;
        for (qsizetype i = firstInk + 1; i < rest.size(); ++i)
            if (isSpace(rest[i]) && !isSpace(rest[i - 1])) breaks.push_back(i);
        for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
            if (pieceFits(marks, rest, *it, rightAligned)) return *it;
        const qsizetype wordEnd = breaks.empty() ? rest.size() : breaks.front();
        for (qsizetype end = wordEnd - 1; end > firstInk; --end) {
            // Never between the two halves of a surrogate pair, and no
            // shorter piece where a character takes no room.
            if (rest[end].isLowSurrogate() ||
                columns[std::size_t(end)] == columns[std::size_t(end + 1)])
                continue;
            if (pieceFits(marks, rest, end, rightAligned)) return end;
        }
        qsizetype end = firstInk + 1;
        if (end < rest.size() && rest[end].isLowSurrogate()) ++end;
        return std::min(end, rest.size());
    }

    const BitmapFont& font_;
};

}  // namespace

QStringList fitPageLines(const QStringList& lines, const BitmapFont& font,
                         std::vector<FitChange>* changes) {
    const Fitter fitter(font);
    QStringList out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (fitter.fits(line)) {
            out << line;
            continue;
        }
        const QStringList pieces = fitter.fit(line);
        out << pieces;
        if (changes) changes->push_back({int(i), pieces});
    }
    return out;
}

}  // namespace grave

#include "page_fit.h"

#include "bitmap_font.h"
#include "page_check.h"
#include "page_renderer.h"

namespace grave {
namespace {

bool isSpace(QChar c) {
    return c == u' ';
}

// The text area shows kTextAreaWidth columns, so a piece wider than twice
// that would need more blank columns than it shows to fit. Such pieces are
// not drawn to be tried: a very long line is not drawn again for each of
// its spaces.
constexpr qint64 kWidestCandidate = 2 * kTextAreaWidth + kSpaceAdvance;

// Breaks lines as the check sees them: a piece fits when cutOfLine finds no
// drawn pixel lost.
class Fitter {
  public:
    explicit Fitter(const BitmapFont& font) : font_(font) {}

    bool fits(const QString& line) const { return !cutOfLine(line, font_).inkLost; }

    // `line`, which the text area cuts, as lines that fit.
    QStringList fit(const QString& line) const {
        const LinePlacement placement = placeLine(line, font_);
        const QString marks = line.left(placement.textStart);
        const bool rightAligned = marks == QLatin1String("+");
        QStringList pieces;
        QString rest = line.mid(placement.textStart);
        for (;;) {
            const std::vector<qint64> columns = lineColumns(rest, 0, font_);
            if (trimmedWidth(rest, columns, rest.size()) <= kWidestCandidate) {
                const QString whole = settled(marks + rest, rightAligned);
                if (fits(whole)) {
                    pieces << whole;
                    return pieces;
                }
            }
            const qsizetype cut = breakAt(marks, rest, columns, rightAligned);
            pieces << settled(marks + trimmed(rest.left(cut)), rightAligned);
            qsizetype next = cut;
            while (next < rest.size() && isSpace(rest[next])) ++next;
            rest = rest.mid(next);
            if (rest.isEmpty()) return pieces;
        }
    }

  private:
    static QString trimmed(QString piece) {
        while (!piece.isEmpty() && isSpace(piece.back())) piece.chop(1);
        return piece;
    }

    // The width of rest.left(end) without its trailing spaces.
    static qint64 trimmedWidth(const QString& rest, const std::vector<qint64>& columns,
                               qsizetype end) {
        while (end > 0 && isSpace(rest[end - 1])) --end;
        return columns[std::size_t(end)];
    }

    // A right-aligned line loses its last column to the renderer's rule; a
    // space at its end is the fix, when that alone makes the line fit.
    QString settled(const QString& line, bool rightAligned) const {
        if (!rightAligned || line.endsWith(u' ')) return line;
        if (!cutOfLine(line, font_).lastColumnOnly) return line;
        const QString spaced = line + QLatin1Char(' ');
        return fits(spaced) ? spaced : line;
    }

    bool pieceFits(const QString& marks, const QString& rest, const std::vector<qint64>& columns,
                   qsizetype end, bool rightAligned) const {
        if (trimmedWidth(rest, columns, end) > kWidestCandidate) return false;
        return fits(settled(marks + trimmed(rest.left(end)), rightAligned));
    }

    // Where the first piece of `rest` ends: the longest run of words that
    // fits, or else the longest start of the first word (one character at
    // least, so that the breaking ends).
    qsizetype breakAt(const QString& marks, const QString& rest, const std::vector<qint64>& columns,
                      bool rightAligned) const {
        qsizetype firstInk = 0;
        while (firstInk < rest.size() && isSpace(rest[firstInk])) ++firstInk;
        // Breaks at the start of each run of spaces after a word.
        std::vector<qsizetype> breaks;
        for (qsizetype i = firstInk + 1; i < rest.size(); ++i)
            if (isSpace(rest[i]) && !isSpace(rest[i - 1])) breaks.push_back(i);
        for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
            if (pieceFits(marks, rest, columns, *it, rightAligned)) return *it;
        const qsizetype wordEnd = breaks.empty() ? rest.size() : breaks.front();
        for (qsizetype end = wordEnd - 1; end > firstInk; --end) {
            // Never between the two halves of a surrogate pair, and no
            // shorter piece for a character that takes no room.
            if (rest[end].isLowSurrogate() ||
                columns[std::size_t(end)] == columns[std::size_t(end + 1)])
                continue;
            if (pieceFits(marks, rest, columns, end, rightAligned)) return end;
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
        QStringList pieces = fitter.fit(line);
        // A line that cannot be helped (one glyph wider than the area) stays.
        if (pieces.size() == 1 && pieces[0] == line) {
            out << line;
            continue;
        }
        out << pieces;
        if (changes) changes->push_back({int(i), std::move(pieces)});
    }
    return out;
}

}  // namespace grave

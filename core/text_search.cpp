#include "text_search.h"

#include <algorithm>

#include "error.h"
#include "page_text_input.h"

namespace grave {
namespace {

// A letter, combining mark or digit of any script: what a whole word may
// not touch.
const QString kNotAfterWord = QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}])");
const QString kNotBeforeWord = QStringLiteral("(?![\\p{L}\\p{M}\\p{N}])");

QRegularExpression::PatternOptions regexOptions(const SearchOptions& options) {
    // \w, \b and \d know every script, as the translators' texts need.
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (options.ignoreCase) flags |= QRegularExpression::CaseInsensitiveOption;
    return flags;
}

// A replacement text taken apart once: literal pieces and group numbers.
struct Piece {
    QString text;
    int group = -1;  // >= 0: the text of that group
};

std::vector<Piece> parseReplacement(const TextSearch& search, const QString& with) {
    std::vector<Piece> pieces;
    const auto literal = [&](const QString& text) {
        if (pieces.empty() || pieces.back().group >= 0) pieces.push_back({});
        pieces.back().text += text;
    };
    if (!search.Options().regex) {
        pieces.push_back({with});
        return pieces;
    }
    const int groups = search.GroupCount();
    for (qsizetype i = 0; i < with.size(); ++i) {
        const QChar c = with[i];
        if (c != u'\\' || i + 1 == with.size()) {
            literal(c);
            continue;
        }
        const QChar next = with[i + 1];
        if (next == u'\\') {
            literal(next);
            ++i;
            continue;
        }
        if (!next.isDigit() || next.unicode() > u'9') {
            literal(c);
            continue;
        }
        int group = next.unicode() - u'0';
        qsizetype used = 2;
        // "\12" is group 12 when there is one, else group 1 and a "2".
        if (i + 2 < with.size() && with[i + 2] >= u'0' && with[i + 2] <= u'9') {
            const int two = group * 10 + (with[i + 2].unicode() - u'0');
            if (two <= groups) {
                group = two;
                used = 3;
            }
        }
        if (group > groups)
            throw Error(QStringLiteral("the replacement names group \\%1, but the pattern has %2")
                            .arg(group)
                            .arg(groups == 0   ? QStringLiteral("no groups")
                                 : groups == 1 ? QStringLiteral("only 1 group")
                                               : QStringLiteral("only %1 groups").arg(groups)));
        pieces.push_back({QString(), group});
        i += used - 1;
    }
    return pieces;
}

// Characters page text never holds: the line breaks and tabs the text box
// turns into other things, and those the page text reader drops.
bool isRefusedCharacter(char16_t c) {
    return c < 0x20 || isDroppedCharacter(c);
}

QString refusalOf(const QString& line) {
    if (line.startsWith(kPageHeaderMark))
        return QStringLiteral("would start with \"#\", which makes it a page header");
    for (const QChar c : line)
        if (isRefusedCharacter(c.unicode()))
            return QStringLiteral("would hold the control character U+%1")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    return QString();
}

LineReplacement replaceWith(const TextSearch& search, const QString& line,
                            const std::vector<Piece>& pieces, qsizetype onlyAt) {
    LineReplacement result;
    const bool usesGroups =
        std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.group >= 0; });
    std::vector<QStringList> captures;
    const std::vector<TextMatch> matches =
        search.InLine(line, 0, 0, usesGroups ? &captures : nullptr);
    QString text;
    qsizetype at = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const TextMatch& m = matches[i];
        if (onlyAt >= 0 && m.start != onlyAt) continue;
        text += QStringView(line).mid(at, m.start - at);
        for (const Piece& piece : pieces)
            text += piece.group < 0 ? piece.text : captures[i][piece.group];
        at = m.start + m.length;
        ++result.count;
    }
    if (result.count == 0) {
        result.text = line;
        return result;
    }
    text += QStringView(line).mid(at);
    result.reason = refusalOf(text);
    result.text = result.reason.isEmpty() ? cleanPageText(std::move(text)) : std::move(text);
    return result;
}

}  // namespace

PageSelection allPages() {
    PageSelection pages;
    pages.fill(true);
    return pages;
}

TextSearch::TextSearch(const QString& pattern, SearchOptions options)
    : pattern_(cleanPageText(pattern)), options_(options) {
    if (pattern_.isEmpty()) return;
    if (options_.regex) {
        // Checked alone first, so that the place of a fault is the user's.
        const QRegularExpression own(pattern_, regexOptions(options_));
        if (!own.isValid())
            throw Error(QStringLiteral("invalid regular expression \"%1\" at character %2: %3")
                            .arg(pattern_)
                            .arg(own.patternErrorOffset() + 1)
                            .arg(own.errorString()));
    }
    literal_ = !options_.regex && !options_.ignoreCase && !options_.wholeWord;
    if (literal_) return;
    QString compiled = options_.regex ? QStringLiteral("(?:") + pattern_ + QLatin1Char(')')
                                      : QRegularExpression::escape(pattern_);
    if (options_.wholeWord) compiled = kNotAfterWord + compiled + kNotBeforeWord;
    regex_ = QRegularExpression(compiled, regexOptions(options_));
    regex_.optimize();
}

std::vector<TextMatch> TextSearch::InLine(const QString& line, int page, int lineIndex,
                                          std::vector<QStringList>* captures) const {
    std::vector<TextMatch> matches;
    if (captures) captures->clear();
    if (pattern_.isEmpty()) return matches;
    if (literal_) {
        for (qsizetype at = line.indexOf(pattern_); at >= 0;
             at = line.indexOf(pattern_, at + pattern_.size())) {
            matches.push_back({page, lineIndex, at, pattern_.size()});
            if (captures) captures->push_back({pattern_});
        }
        return matches;
    }
    QRegularExpressionMatchIterator it = regex_.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        matches.push_back({page, lineIndex, m.capturedStart(), m.capturedLength()});
        if (!captures) continue;
        // capturedTexts() leaves out the groups after the last one taking part.
        QStringList texts;
        for (int group = 0; group <= regex_.captureCount(); ++group) texts << m.captured(group);
        captures->push_back(std::move(texts));
    }
    return matches;
}

std::vector<TextMatch> TextSearch::InPage(const QStringList& lines, int page) const {
    std::vector<TextMatch> matches;
    if (pattern_.isEmpty()) return matches;
    if (!options_.regex && !literal_) {
        // A plain pattern holds no line break, and its word edges take a
        // break for what it is, no letter: one pass over the page finds the
        // matches each line would, without a match iterator per line.
        const QString joined = lines.join(QLatin1Char('\n'));
        QRegularExpressionMatchIterator it = regex_.globalMatch(joined);
        int line = 0;
        qsizetype lineStart = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            while (line + 1 < int(lines.size()) && start > lineStart + lines[line].size()) {
                lineStart += lines[line].size() + 1;
                ++line;
            }
            matches.push_back({page, line, start - lineStart, m.capturedLength()});
        }
        return matches;
    }
    for (int i = 0; i < int(lines.size()); ++i) {
        std::vector<TextMatch> found = InLine(lines[i], page, i);
        matches.insert(matches.end(), found.begin(), found.end());
    }
    return matches;
}

bool TextSearch::Matches(const QStringList& lines) const {
    if (pattern_.isEmpty()) return false;
    for (const QString& line : lines) {
        if (literal_ ? line.contains(pattern_) : regex_.match(line).hasMatch()) return true;
    }
    return false;
}

std::vector<TextMatch> TextSearch::InTexts(const PageTexts& texts,
                                           const PageSelection& pages) const {
    std::vector<TextMatch> matches;
    for (int page = 0; page < kPageCount; ++page) {
        if (!pages[std::size_t(page)]) continue;
        std::vector<TextMatch> found = InPage(texts[std::size_t(page)], page);
        matches.insert(matches.end(), found.begin(), found.end());
    }
    return matches;
}

LineReplacement replaceInLine(const TextSearch& search, const QString& line, const QString& with,
                              qsizetype onlyAt) {
    return replaceWith(search, line, parseReplacement(search, with), onlyAt);
}

TextReplacement replaceInTexts(const PageTexts& texts, const TextSearch& search,
                               const QString& with, const PageSelection& pages) {
    const std::vector<Piece> pieces = parseReplacement(search, with);
    TextReplacement result;
    result.texts = texts;
    for (int page = 0; page < kPageCount; ++page) {
        if (!pages[std::size_t(page)]) continue;
        QStringList& lines = result.texts[std::size_t(page)];
        bool replaced = false;
        for (int i = 0; i < int(lines.size()); ++i) {
            LineReplacement r = replaceWith(search, lines[i], pieces, -1);
            if (r.count == 0) continue;
            if (!r.reason.isEmpty()) {
                result.refusals.push_back({page, i, lines[i], r.text, r.reason});
                continue;
            }
            result.count += r.count;
            replaced = true;
            if (r.text == lines[i]) continue;
            result.changes.push_back({page, i, lines[i], r.text, r.count});
            lines[i] = std::move(r.text);
        }
        if (replaced) ++result.pages;
    }
    if (result.Refused()) {
        result.texts = texts;
        result.changes.clear();
        result.count = 0;
        result.pages = 0;
    }
    return result;
}

QString replacementSummary(const TextReplacement& replacement) {
    return QStringLiteral("%1 %2 on %3 %4")
        .arg(replacement.count)
        .arg(replacement.count == 1 ? QStringLiteral("replacement")
                                    : QStringLiteral("replacements"))
        .arg(replacement.pages)
        .arg(replacement.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
}

}  // namespace grave

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "page_check.h"
#include "page_text_scan.h"
#include "spell_checker.h"

namespace grave::test {

// The unknown words of `lines` of `page` with up to `suggestionCount`
// suggestions each, found the plain way, one checker and one word at a
// time: what a spelling session must give however it shares the work.
inline std::vector<Finding> plainSpellingFindings(int page, const std::vector<ScannedLine>& lines,
                                                  const SpellChecker& spelling,
                                                  int suggestionCount) {
    std::vector<Finding> findings;
    for (const ScannedLine& line : lines)
        for (const WordSpan& span : spelling.unknownWords(line.text)) {
            const QString word = line.text.mid(span.start, span.length);
            findings.push_back(unknownWordFinding(line.fileLine, page, span, word,
                                                  spelling.suggestions(word, suggestionCount)));
        }
    return findings;
}

}  // namespace grave::test

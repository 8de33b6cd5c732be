#include "page_text_store.h"

#include "error.h"
#include "file_io.h"
#include "integer_text.h"
#include "text_lines.h"

namespace grave {

QString withoutHeaderMarks(QString text) {
    text.remove(QChar(kPageHeaderMark));
    return text;
}

QByteArray encodeTextFile(const PageTexts& texts) {
    QStringList lines;
    for (int page = 0; page < kPageCount; ++page) {
        lines.append(QChar(kPageHeaderMark) + QString::number(page));
        lines.append(texts[std::size_t(page)]);
    }
    return encodeUtf8Lines(lines);
}

PageTexts decodeTextFile(const QByteArray& bytes) {
    QStringList lines = decodeUtf8Lines(bytes);
    PageTexts texts;
    int target = -1;
    for (QString& line : lines) {
        if (!line.startsWith(kPageHeaderMark)) {
            if (target >= 0) texts[std::size_t(target)].append(std::move(line));
            continue;
        }
        const int number = strToInt(line.mid(1));
        // -1 is the "no page" of the format: lines under it are dropped.
        if (number < -1 || number >= kPageCount)
            throw Error(
                QStringLiteral("The page header \"%1\" names no page: pages run from 0 to %2")
                    .arg(line)
                    .arg(kPageCount - 1));
        target = number;
    }
    return texts;
}

void SaveText(const PageTexts& texts, const QString& fileName) {
    writeFileSafely(fileName, encodeTextFile(texts));
}

void LoadText(PageTexts& texts, const QString& fileName) {
    PageTexts loaded = decodeTextFile(readWholeFile(fileName));
    texts = std::move(loaded);
}

}  // namespace grave

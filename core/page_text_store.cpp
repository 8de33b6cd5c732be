#include "page_text_store.h"

#include "error.h"
#include "file_io.h"
#include "page_text_scan.h"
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

PageTexts decodeTextFile(const QByteArray& bytes, const QString& fileName) {
    ScannedTexts scanned = scanTextFile(bytes, ScanMode::Strict, fileName);
    PageTexts texts;
    for (int page = 0; page < kPageCount; ++page) {
        std::vector<ScannedLine>& lines = scanned.pages[std::size_t(page)];
        QStringList& text = texts[std::size_t(page)];
        text.reserve(qsizetype(lines.size()));
        for (ScannedLine& line : lines) text.append(std::move(line.text));
    }
    return texts;
}

void SaveText(const PageTexts& texts, const QString& fileName) {
    writeFileSafely(fileName, encodeTextFile(texts));
}

void LoadText(PageTexts& texts, const QString& fileName) {
    PageTexts loaded = decodeTextFile(readWholeFile(fileName), fileName);
    texts = std::move(loaded);
}

}  // namespace grave

#include "page_document.h"

#include <QFileInfo>

#include "error.h"
#include "file_io.h"
#include "page_renderer.h"
#include "tim_file.h"

namespace grave {

PageDocument::PageDocument()
    : pageImage_(kPageWidth, kPageHeight), sourceImage_(kPageWidth, kPageHeight) {
    pageImage_.Clear(clBlack32);
    sourceImage_.Clear(clBlack32);
}

void PageDocument::OpenArchive(const QString& fileName) {
    archive_ = PageArchive::Load(fileName);
    pixFileName_ = fileName;
}

const QStringList& PageDocument::PageText(int page) const {
    if (page < 0 || page >= kPageCount)
        throw Error(QStringLiteral("Page %1 does not exist: pages are numbered 0 to %2")
                        .arg(page)
                        .arg(kPageCount - 1));
    return texts_[std::size_t(page)];
}

void PageDocument::SetCurrentPage(int page) {
    PageText(page);  // checks the number
    currentPage_ = page;
}

void PageDocument::ClearPageImage() {
    pageImage_.Clear(clBlack32);
}

void PageDocument::RenderText(const QStringList& lines, TBitmap32* preview) {
    renderPageText(lines, font_, pageImage_, preview);
}

void PageDocument::DecodePage(int page) {
    archive_.DecodePage(page, palette_, sourceImage_);
}

qint64 PageDocument::EncodeImage(const TBitmap32& image, int page) {
    return archive_.EncodePage(image, page, archive_.Palette(page));
}

qint64 PageDocument::ImportImage(const TBitmap32& image, int page) {
    const qint64 misses = EncodeImage(image, page);
    SaveArchive();
    return misses;
}

void PageDocument::ImportTim(const QString& timFileName, int page) {
    importTimFile(archive_, page, timFileName);
    SaveArchive();
}

void PageDocument::ExportTim(int page, const QString& timFileName) const {
    exportTimFile(archive_, page, timFileName);
}

void PageDocument::SaveArchive() const {
    archive_.Save(pixFileName_);
}

void PageDocument::StoreText(int page, QStringList lines) {
    PageText(page);  // checks the number
    for (QString& line : lines) {
        qsizetype marks = 0;
        while (marks < line.size() && line[marks] == QChar(kPageHeaderMark)) ++marks;
        if (marks > 0) line.remove(0, marks);
    }
    texts_[std::size_t(page)] = std::move(lines);
}

void PageDocument::SaveTexts(const QString& fileName) const {
    SaveText(texts_, fileName);
}

void PageDocument::LoadTexts(const QString& fileName) {
    LoadText(texts_, fileName);
}

bool fitsPage(const TBitmap32& picture) {
    return picture.Width() == kPageWidth && picture.Height() == kPageHeight;
}

QString wrongPageSizeMessage() {
    return QStringLiteral("Wrong image size! Must be %1x%2!").arg(kPageWidth).arg(kPageHeight);
}

QString paletteMissMessage(qint64 count) {
    if (count <= 0) return {};
    return QStringLiteral(
               "%1 %2 a colour that this page's palette lacks and %3 written as "
               "colour 0.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("pixel had") : QStringLiteral("pixels had"))
        .arg(count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

QString keepUnreadableFile(const QString& path, const QDateTime& now) {
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName() +
                         QStringLiteral(".unreadable-") +
                         now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString copy = stem + suffix;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = stem + QLatin1Char('-') + QString::number(n) + suffix;
    writeFileSafely(copy, readWholeFile(path));
    return copy;
}

}  // namespace grave

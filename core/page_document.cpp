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
    file_.Open(fileName);
    history_.Clear();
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
    file_.Archive().DecodePage(page, palette_, sourceImage_);
    // What is shown is what a later write of this page will replace.
    file_.Shown(page);
}

PageChange PageDocument::EncodePicture(const TBitmap32& image, int page) {
    PageText(page);  // checks the number
    if (!HasArchive()) throw Error(QStringLiteral("No page archive is loaded"));
    return encodePage(page, file_.Known(page), file_.PaletteBytesOnDisk(page), image);
}

PageWriteResult PageDocument::ImportImage(const TBitmap32& image, int page,
                                          const PageWriteAnswers& answers) {
    PageText(page);  // checks the number
    if (!fitsPage(image)) {
        PageWriteResult result;
        result.status = PageWriteStatus::WrongImageSize;
        result.page = page;
        result.width = image.Width();
        result.height = image.Height();
        return result;
    }
    return WritePages({EncodePicture(image, page)}, answers);
}

PageWriteResult PageDocument::ImportTim(const QString& timFileName, int page,
                                        const PageWriteAnswers& answers) {
    PageText(page);  // checks the number
    if (!HasArchive()) throw Error(QStringLiteral("No page archive is loaded"));
    const QByteArray tim = readWholeFile(timFileName);
    QByteArray bytes = file_.Known(page);
    importTimIntoPage(bytes, tim, timFileName);
    if (!answers.importForeignTim) {
        const QString finding = timFormFinding(timFileName, tim);
        if (!finding.isEmpty()) {
            PageWriteResult result;
            result.status = PageWriteStatus::ForeignTim;
            result.page = page;
            result.message = finding;
            return result;
        }
    }
    return WritePages({{page, std::move(bytes)}}, answers);
}

PageWriteResult PageDocument::WritePages(std::vector<PageChange> changes,
                                         const PageWriteAnswers& answers) {
    if (!HasArchive()) throw Error(QStringLiteral("No page archive is loaded"));
    for (const PageChange& change : changes) PageText(change.page);  // checks the number
    if (changes.empty()) return {};
    std::vector<PageChange> before;
    PageWriteResult result = file_.Write(changes, answers, &before);
    // A write that left every page as it was has nothing to undo.
    bool changed = false;
    for (std::size_t i = 0; i < before.size(); ++i) changed |= before[i].bytes != changes[i].bytes;
    if (result.written() && changed) {
        for (PageChange& change : changes) change.misses = 0;
        history_.Record(std::move(before), std::move(changes));
    }
    return result;
}

PageWriteResult PageDocument::Undo(const PageWriteAnswers& answers) {
    return step(true, answers);
}

PageWriteResult PageDocument::Redo(const PageWriteAnswers& answers) {
    return step(false, answers);
}

PageWriteResult PageDocument::step(bool undo, const PageWriteAnswers& answers) {
    if (undo ? !history_.CanUndo() : !history_.CanRedo()) return {};
    const std::vector<PageChange> changes = undo ? history_.UndoChanges() : history_.RedoChanges();
    const QString what = undo ? UndoStack().undoText() : UndoStack().redoText();
    PageWriteResult result = file_.Write(changes, answers);
    if (!result.written()) return result;
    if (undo)
        history_.Undone();
    else
        history_.Redone();
    result.message = (undo ? QStringLiteral("Undid the ") : QStringLiteral("Redid the ")) + what;
    return result;
}

int PageDocument::UndoPage() const {
    return history_.CanUndo() ? history_.UndoChanges().front().page : -1;
}

int PageDocument::RedoPage() const {
    return history_.CanRedo() ? history_.RedoChanges().front().page : -1;
}

void PageDocument::CheckExport(const QString& fileName) const {
    QStringList inputs = file_.IsOpen() ? file_.Stored().Files() : QStringList{file_.Path()};
    inputs << texts_.FileName();
    refuseInputAsOutput(fileName, inputs);
}

void PageDocument::ExportTim(int page, const QString& timFileName) const {
    CheckExport(timFileName);
    exportTimFile(file_.Archive(), page, timFileName);
}

}  // namespace grave

#include "page_document.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoCommand>
#include <memory>

#include "error.h"
#include "file_io.h"
#include "page_renderer.h"
#include "tim_file.h"

namespace grave {

namespace {

// A write that stopped before anything was written, carried out of the
// undo stack so that the stack does not move: QUndoStack calls the command
// before it changes anything of its own, so a command that throws (this, or
// grave::Error for a failed write) leaves the stack as it was, and push()
// never takes it.
struct WriteStopped {
    PageWriteResult result;
};

constexpr int kUndoLimit = 256;

QString pageWriteText(const std::vector<PageChange>& changes) {
    if (changes.size() == 1)
        return QStringLiteral("write to page %1").arg(changes.front().page + 1);
    return QStringLiteral("write to %1 pages").arg(changes.size());
}

}  // namespace

// One page write: the pages' bytes before and after. The first redo() is the
// write itself; undo() and redo() go through the same merging write.
class PageWriteCommand : public QUndoCommand {
  public:
    PageWriteCommand(PageDocument& document, std::vector<PageChange> after)
        : document_(document), after_(std::move(after)) {
        setText(pageWriteText(after_));
    }

    void redo() override {
        const std::vector<QByteArray> replaced = document_.writeStep(after_);
        if (before_.empty()) {
            for (std::size_t i = 0; i < after_.size(); ++i)
                before_.push_back({after_[i].page, replaced[i]});
        }
    }
    void undo() override { document_.writeStep(before_); }

  private:
    PageDocument& document_;
    std::vector<PageChange> after_;
    std::vector<PageChange> before_;
};

PageDocument::PageDocument()
    : pageImage_(kPageWidth, kPageHeight), sourceImage_(kPageWidth, kPageHeight) {
    // Each step holds two copies of a page (49 KB); every state is kept on
    // disk as a backup TIM anyway, so only the recent ones stay in memory.
    undoStack_.setUndoLimit(kUndoLimit);
    pageImage_.Clear(clBlack32);
    sourceImage_.Clear(clBlack32);
}

void PageDocument::OpenArchive(const QString& fileName) {
    archive_ = PageArchive::Load(fileName);
    pixFileName_ = fileName;
    for (int page = 0; page < kPageCount; ++page)
        known_[std::size_t(page)] = archive_.PageBytes(page);
    undoStack_.clear();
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
    // What is shown is what a later write of this page will replace.
    known_[std::size_t(page)] = archive_.PageBytes(page);
}

qint64 PageDocument::EncodeImage(const TBitmap32& image, int page) {
    return archive_.EncodePage(image, page, archive_.Palette(page));
}

qint64 PageDocument::EncodePageImage(const TBitmap32& image, int page, QByteArray& bytes) const {
    PageText(page);  // checks the number
    if (!HasArchive()) throw Error(QStringLiteral("No page archive is loaded"));
    bytes = known_[std::size_t(page)];
    return EncodePageBytes(image, bytes, PageBytesPalette(bytes));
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
    QByteArray bytes;
    const qint64 misses = EncodePageImage(image, page, bytes);
    PageWriteResult result = writeNew({{page, std::move(bytes)}}, answers);
    result.misses = misses;
    return result;
}

PageWriteResult PageDocument::ImportTim(const QString& timFileName, int page,
                                        const PageWriteAnswers& answers) {
    PageText(page);  // checks the number
    if (!HasArchive()) throw Error(QStringLiteral("No page archive is loaded"));
    const QByteArray tim = readWholeFile(timFileName);
    QByteArray bytes = known_[std::size_t(page)];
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
    return writeNew({{page, std::move(bytes)}}, answers);
}

PageWriteResult PageDocument::WritePages(std::vector<PageChange> changes,
                                         const PageWriteAnswers& answers) {
    if (!HasArchive()) throw Error(QStringLiteral("No page archive is loaded"));
    for (const PageChange& change : changes) {
        PageText(change.page);  // checks the number
        if (change.bytes.size() != kPageBytes)
            throw Error(QStringLiteral("A page holds %1 bytes, not %2")
                            .arg(kPageBytes)
                            .arg(change.bytes.size()));
    }
    if (changes.empty()) return {};
    return writeNew(std::move(changes), answers);
}

PageWriteResult PageDocument::writeNew(std::vector<PageChange> changes,
                                       const PageWriteAnswers& answers) {
    return onStack(
        [&] {
            auto command = std::make_unique<PageWriteCommand>(*this, std::move(changes));
            // A write that stops or fails throws out of its first redo(), before
            // the stack holds the command.
            undoStack_.push(command.get());
            command.release();
        },
        answers);
}

PageWriteResult PageDocument::Undo(const PageWriteAnswers& answers) {
    if (!undoStack_.canUndo()) return {};
    return onStack([this] { undoStack_.undo(); }, answers);
}

PageWriteResult PageDocument::Redo(const PageWriteAnswers& answers) {
    if (!undoStack_.canRedo()) return {};
    return onStack([this] { undoStack_.redo(); }, answers);
}

template <typename Step>
PageWriteResult PageDocument::onStack(Step step, const PageWriteAnswers& answers) {
    stepAnswers_ = answers;
    stepResult_ = {};
    try {
        step();
    } catch (const WriteStopped& stopped) {
        return stopped.result;
    }
    return stepResult_;
}

std::vector<QByteArray> PageDocument::writeStep(const std::vector<PageChange>& changes) {
    const auto stop = [](PageWriteStatus status, int page, QString message = {}) {
        PageWriteResult result;
        result.status = status;
        result.page = page;
        result.message = std::move(message);
        throw WriteStopped{std::move(result)};
    };
    const int firstPage = changes.front().page;
    QByteArray disk = readWholeFile(pixFileName_);
    if (disk.size() != archive_.Bytes().size())
        stop(PageWriteStatus::ArchiveRefused, firstPage,
             QStringLiteral("The page archive \"%1\" is now %2 bytes long, not %3: another "
                            "program has changed it as a whole. Nothing was written")
                 .arg(QDir::toNativeSeparators(pixFileName_))
                 .arg(disk.size())
                 .arg(archive_.Bytes().size()));
    PageArchive file = PageArchive::FromBytes(std::move(disk), pixFileName_);
    // From here memory holds what the file holds, whatever becomes of the write.
    archive_ = file;

    std::vector<QByteArray> replaced;
    for (const PageChange& change : changes) {
        replaced.push_back(file.PageBytes(change.page));
        if (!stepAnswers_.overwriteChanged && replaced.back() != known_[std::size_t(change.page)])
            stop(PageWriteStatus::ChangedOnDisk, change.page);
    }
    // Nothing is kept for a write that cannot happen.
    checkWritable(pixFileName_);
    QStringList backups;
    for (const PageChange& change : changes) backups << backupPage(file, change.page);
    for (const PageChange& change : changes) file.ReplacePageBytes(change.page, change.bytes);
    file.Save(pixFileName_);

    archive_ = std::move(file);
    for (const PageChange& change : changes) known_[std::size_t(change.page)] = change.bytes;
    stepResult_.status = PageWriteStatus::Written;
    stepResult_.page = firstPage;
    stepResult_.backups = backups;
    return replaced;
}

QString PageDocument::BackupFolder() const {
    return pixFileName_ + QStringLiteral(".backup");
}

QString PageDocument::backupPage(const PageArchive& onDisk, int page) const {
    try {
        const QString folder = BackupFolder();
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the folder \"%1\"")
                            .arg(QDir::toNativeSeparators(folder)));
        // One file per write, never over an earlier one.
        const QString stem =
            folder +
            QStringLiteral("/page-%1-%2")
                .arg(page + 1, 2, 10, QLatin1Char('0'))
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        QString path = stem + QStringLiteral(".tim");
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".tim");
        writeFileSafely(path, encodeTim(onDisk, page));
        return path;
    } catch (const Error& e) {
        throw Error(QStringLiteral("The page was not written, because the copy of what it held "
                                   "could not be kept: ") +
                    e.message());
    }
}

void PageDocument::ExportTim(int page, const QString& timFileName) const {
    exportTimFile(archive_, page, timFileName);
}

void PageDocument::SaveArchive() const {
    archive_.Save(pixFileName_);
}

QString changedOnDiskQuestion(int page, const QString& archivePath) {
    return QStringLiteral("Page %1 of %2 was changed by another program. Overwrite it?")
        .arg(page + 1)
        .arg(QFileInfo(archivePath).fileName());
}

QString pageWriteRefusal(const PageWriteResult& result, const QString& archivePath) {
    if (result.status == PageWriteStatus::ChangedOnDisk)
        return QStringLiteral(
                   "\"%1\" was changed by another program while it was being "
                   "written; nothing was written")
            .arg(archivePath);
    if (!result.message.isEmpty()) return result.message;
    return QStringLiteral("Nothing was written to \"%1\"").arg(archivePath);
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

}  // namespace grave

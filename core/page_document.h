#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <array>
#include <vector>

#include "bitmap32.h"
#include "bitmap_font.h"
#include "page_archive.h"
#include "page_text_file.h"

namespace grave {

// What a page write came to. Only Written has written anything; every other
// outcome leaves the file as it was.
enum class PageWriteStatus {
    Written,
    // Undo or redo with nothing on that side of the stack.
    NothingToDo,
    // The picture is not 256 x 192; `width` and `height` say what it is.
    WrongImageSize,
    // The TIM is cut short or of another form (`message`, timFormFinding's
    // words); PageWriteAnswers::importForeignTim copies it all the same.
    ForeignTim,
    // The page in the file is no longer what this document last read or
    // wrote for it: another program changed it. PageWriteAnswers::
    // overwriteChanged writes over it.
    ChangedOnDisk,
    // The file's length is no longer the archive's (`message` says so).
    ArchiveRefused,
};

// What the user has already answered for this write.
struct PageWriteAnswers {
    bool overwriteChanged = false;
    bool importForeignTim = false;
};

struct PageWriteResult {
    PageWriteStatus status = PageWriteStatus::NothingToDo;
    // The page written or asked about, 0 to 91.
    int page = -1;
    // Pixels whose colour the page's palette lacks; they became colour 0.
    qint64 misses = 0;
    // The TIM of what the write replaced, one per page written.
    QStringList backups;
    QString message;
    int width = 0, height = 0;

    bool written() const { return status == PageWriteStatus::Written; }
};

// The new content of one page, in the form PageArchive::PageBytes gives.
struct PageChange {
    int page = 0;
    QByteArray bytes;
};

// Everything the page editor works on, without a widget: the archive and
// the file it came from, the font, the texts of all pages with their file
// (PageTextFile), the page on show with its palette, its page as the
// archive holds it and its page as rendered from its text. The editor's
// window and gravetool render both go through here, so a page is written
// the same way by either.
class PageDocument {
  public:
    PageDocument();

    // Reads the whole archive file. On failure nothing changes: an archive
    // already open stays open under its old name.
    void OpenArchive(const QString& fileName);
    bool HasArchive() const { return !archive_.IsEmpty(); }
    void SetFont(BitmapFont font) { font_ = std::move(font); }

    const QString& PixFileName() const { return pixFileName_; }
    const PageArchive& PixStream() const { return archive_; }
    const BitmapFont& Font() const { return font_; }
    // The page texts and their file.
    PageTextFile& Texts() { return texts_; }
    const PageTextFile& Texts() const { return texts_; }
    const grave::PageTexts& PageTexts() const { return texts_.Texts(); }
    // Throws grave::Error for a page outside 0 to 91.
    const QStringList& PageText(int page) const { return texts_.Text(page); }
    int CurrentPage() const { return currentPage_; }
    void SetCurrentPage(int page);
    // The page rendered from its text, 256 x 192.
    const TBitmap32& PageImage() const { return pageImage_; }
    // The page last decoded from the archive, 256 x 192, and its palette.
    const TBitmap32& SourceImage() const { return sourceImage_; }
    const grave::PagePalette& PagePalette() const { return palette_; }

    // Fills the rendered page with opaque black.
    void ClearPageImage();
    // Renders `lines` into the text area of the rendered page and, when
    // `preview` is given, stretches the whole page onto it.
    void RenderText(const QStringList& lines, TBitmap32* preview = nullptr);
    // Decodes `page` of the archive into the palette and the source image.
    void DecodePage(int page);

    // Writes `image` into `page` of the archive in memory only, each colour
    // matched against that page's own palette. Returns how many pixels had
    // a colour the palette lacks (they became colour 0).
    qint64 EncodeImage(const TBitmap32& image, int page);
    // `page` as this document last read or wrote it, with its rows taken
    // from `image` encoded with its own palette, into `bytes`. Returns the
    // palette misses, as EncodeImage.
    qint64 EncodePageImage(const TBitmap32& image, int page, QByteArray& bytes) const;

    // Page writes. Each reads the archive file as it now stands, refuses it
    // when its length is no longer the archive's, stops at a page another
    // program changed unless told to overwrite it, keeps what the file holds
    // for each page as a TIM in BackupFolder(), replaces only those pages'
    // palette and rows and writes the file through writeFileSafely. The
    // archive in memory then holds what the file holds, also after a stop or
    // a failure. A failure throws grave::Error; a write that did not happen
    // is never on the undo stack.
    //
    // A picture of 256 x 192 into `page`, encoded with the page's palette.
    PageWriteResult ImportImage(const TBitmap32& image, int page,
                                const PageWriteAnswers& answers = {});
    // The page's palette and rows from a TIM file. A file too short for a
    // palette is refused (grave::Error); one cut short or of another form
    // is the ForeignTim outcome until the answers accept it.
    PageWriteResult ImportTim(const QString& timFileName, int page,
                              const PageWriteAnswers& answers = {});
    // Several pages in one write of the file (gravetool render).
    PageWriteResult WritePages(std::vector<PageChange> changes,
                               const PageWriteAnswers& answers = {});
    // The last page write undone or redone, through the same path, with its
    // own backup and question.
    PageWriteResult Undo(const PageWriteAnswers& answers = {});
    PageWriteResult Redo(const PageWriteAnswers& answers = {});
    // One command per page write, each holding the pages' bytes before and
    // after; its text is "write to page N", N counted from 1. Read-only:
    // steps go through Undo and Redo, which turn a stop into an outcome.
    const QUndoStack& UndoStack() const { return undoStack_; }
    // "<archive>.backup" beside the archive.
    QString BackupFolder() const;

    void ExportTim(int page, const QString& timFileName) const;
    // Writes the whole archive in memory over the file, merging nothing.
    void SaveArchive() const;

  private:
    friend class PageWriteCommand;
    PageWriteResult writeNew(std::vector<PageChange> changes, const PageWriteAnswers& answers);
    template <typename Step>
    PageWriteResult onStack(Step step, const PageWriteAnswers& answers);
    // The write every page write, undo and redo goes through. Returns what
    // the file held for each page before.
    std::vector<QByteArray> writeStep(const std::vector<PageChange>& changes);
    QString backupPage(const PageArchive& onDisk, int page) const;

    QString pixFileName_;
    PageArchive archive_;
    // What this document last read from the file or wrote into it for each
    // page, or decoded for showing: a page on disk that differs from it was
    // changed by another program.
    std::array<QByteArray, kPageCount> known_;
    QUndoStack undoStack_;
    // The answers and outcome of the write running on the stack.
    PageWriteAnswers stepAnswers_;
    PageWriteResult stepResult_;
    BitmapFont font_;
    PageTextFile texts_;
    int currentPage_ = 0;
    TBitmap32 pageImage_;
    TBitmap32 sourceImage_;
    grave::PagePalette palette_{};
};

// "Page N of ZERAD.PIX was changed by another program. Overwrite it?" with
// N counted from 1 and the archive's own file name.
QString changedOnDiskQuestion(int page, const QString& archivePath);

// Why a write that a program without questions made did not happen
// (gravetool): the archive changed under it or is no longer an archive.
QString pageWriteRefusal(const PageWriteResult& result, const QString& archivePath);

// True when `picture` has the size of a page, 256 x 192.
bool fitsPage(const TBitmap32& picture);
// "Wrong image size! Must be 256x192!"
QString wrongPageSizeMessage();

// The message after a page write in which `count` pixels had a colour the
// page's palette lacks; empty when there were none.
QString paletteMissMessage(qint64 count);

}  // namespace grave

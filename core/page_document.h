#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "bitmap32.h"
#include "bitmap_font.h"
#include "page_archive.h"
#include "page_text_store.h"

namespace grave {

// Everything the page editor works on, without a widget: the archive and
// the file it came from, the font, the texts of all pages, the page on show
// with its palette, its page as the archive holds it and its page as
// rendered from its text. The editor's window and gravetool render both go
// through here, so a page is written the same way by either.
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
    const grave::PageTexts& PageTexts() const { return texts_; }
    const QStringList& PageText(int page) const;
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

    // Writes `image` into `page` of the archive in memory, each colour
    // matched against that page's own palette. Returns how many pixels had
    // a colour the palette lacks (they became colour 0).
    qint64 EncodeImage(const TBitmap32& image, int page);
    // EncodeImage, then the whole archive is saved. When the save fails the
    // change stays in memory and the file stays as it was.
    qint64 ImportImage(const TBitmap32& image, int page);
    // Replaces the page's palette and rows from a TIM file, then saves.
    void ImportTim(const QString& timFileName, int page);
    void ExportTim(int page, const QString& timFileName) const;
    void SaveArchive() const;

    // Replaces the text of `page` with `lines`. A line that begins with "#"
    // would read back from the text file as a page header, so such a line
    // loses its leading "#" characters here, whatever it came from.
    void StoreText(int page, QStringList lines);
    // Writes all page texts to `fileName`, safely.
    void SaveTexts(const QString& fileName) const;
    // Replaces all page texts from `fileName`; on any failure nothing changes.
    void LoadTexts(const QString& fileName);

  private:
    QString pixFileName_;
    PageArchive archive_;
    BitmapFont font_;
    grave::PageTexts texts_;
    int currentPage_ = 0;
    TBitmap32 pageImage_;
    TBitmap32 sourceImage_;
    grave::PagePalette palette_{};
};

// True when `picture` has the size of a page, 256 x 192.
bool fitsPage(const TBitmap32& picture);
// "Wrong image size! Must be 256x192!"
QString wrongPageSizeMessage();

// The message after a page write in which `count` pixels had a colour the
// page's palette lacks; empty when there were none.
QString paletteMissMessage(qint64 count);

// Copies the file at `path`, which could not be read, beside it under a name
// no file has yet, "<base>.unreadable-YYYYMMDD-HHMMSS[-n].<suffix>", before
// anything writes over it. Returns the copy's path; throws grave::Error when
// the copy cannot be made.
QString keepUnreadableFile(const QString& path, const QDateTime& now);

}  // namespace grave

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>

namespace grave {

class PageArchive;

// One page as a PlayStation TIM file, 4-bit with a 16-colour table: the
// 64-byte header below with the page's 32 palette bytes at offset 20, then
// its 192 rows of 128 bytes from offset 64. Both directions copy the bytes as
// the archive stores them; nothing is decoded.
constexpr int kTimHeaderSize = 64;
constexpr int kTimPaletteOffset = 20;
constexpr int kTimPaletteEnd = 52;
constexpr int kTimPixelOffset = kTimHeaderSize;
constexpr qint64 kTimFileSize = 24640;

// ID 0x10, flags 8 (4-bit, colour table present), colour table block of 44
// bytes at frame buffer (0, 480), 16 x 1; 32 zero bytes where the palette
// goes; image block of 24,588 bytes at (0, 0), 64 units (256 pixels) x 192.
extern const std::array<char, kTimHeaderSize> TimHeaderTemplate;

// The 24,640 bytes of page `page` as a TIM file.
QByteArray encodeTim(const PageArchive& archive, int page);
// Writes them to `fileName` safely. The archive is only read.
void exportTimFile(const PageArchive& archive, int page, const QString& fileName);

// Copies bytes 20 to 51 of `tim` into the page's palette and the bytes from
// 64 on into its rows, at most 24,576 (anything after is ignored); a shorter
// file replaces only the pixel bytes it holds. The header is not examined.
// A file shorter than 52 bytes holds no whole palette and is refused before
// anything is copied; `fileName` names it in the message. Does not save.
void importTim(PageArchive& archive, int page, QByteArrayView tim, const QString& fileName);
// The same copy into page bytes of the form PageArchive::PageBytes gives
// (kPageBytes long: palette, then the rows one after another).
void importTimIntoPage(QByteArray& pageBytes, QByteArrayView tim, const QString& fileName);
// What makes `tim` other than the file encodeTim writes in form: not 24,640
// bytes long, another ID or flags, a colour table other than 16 x 1, an image
// block other than 64 x 192. Empty when it is in that form. Import copies the
// bytes whatever this says, since other tools write other headers.
QString timFormProblems(QByteArrayView tim);
// "\"<fileName>\" is not a 4-bit TIM with one 16-colour table and a 256 x 192
// picture (<problems>)" when timFormProblems finds any, else empty: the one
// wording of that finding, which gravetool ends with a warning and the
// page editor with a question.
QString timFormFinding(const QString& fileName, QByteArrayView tim);

// Reads `fileName` whole, then imports it as above. Does not save.
void importTimFile(PageArchive& archive, int page, const QString& fileName);

}  // namespace grave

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

// Copies bytes 20 to 51 of `tim` into the palette of `pageBytes`, page bytes
// of the form PageArchive::PageBytes gives (kPageBytes long: palette, then
// the rows one after another), and the bytes from 64 on into its rows, at
// most 24,576 (anything after is ignored); a shorter file replaces only the
// pixel bytes it holds. The header is not examined. A file shorter than 52
// bytes holds no whole palette and is refused before anything is copied;
// `fileName` names it in the message. The one TIM import: the page editor,
// gravetool and the fuzzer all go through it.
void importTimIntoPage(QByteArray& pageBytes, QByteArrayView tim, const QString& fileName);
// What makes the header of `tim` other than the one encodeTim writes:
// another ID or flags, a colour table other than 16 x 1, an image block
// other than 64 x 192 (each named with the value found). Only the fields the
// file is long enough to hold are looked at, and its length is not: a file
// cut short after a page's header has no problem here. Empty when there is
// none.
QString timFormProblems(QByteArrayView tim);
// Why `tim` is not a page TIM, in plain words, or empty when it is one:
// "x.tim is not a page TIM: it is 1,000 bytes long, a page TIM is 24,640."
// for a file cut short, else a sentence on its header when timFormProblems
// finds any. A longer file with a page's header is a page TIM: the bytes
// after the picture are ignored. `fileName` is named without its folder. The one
// wording of that finding, which the page editor asks about and gravetool
// warns of; import copies the bytes whatever it says, since other tools
// write other headers.
QString timFormFinding(const QString& fileName, QByteArrayView tim);

}  // namespace grave

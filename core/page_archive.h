#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>

#include "color32.h"

class TBitmap32;

namespace grave {

// The page archive ZERAD.PIX: blocks of 51,200 bytes with no header. Block k
// holds pages 2k and 2k + 1: the even page's palette at 0, the odd page's at
// 32, then their 128-byte pixel rows alternating (even row 0, odd row 0, ...)
// from 64 up to 49,216; the 1,984 bytes after that belong to neither page.
// A pixel byte holds two 4-bit palette indices, the low nibble on the left.
constexpr int kPageCount = 92;
constexpr int kPageWidth = 256;
constexpr int kPageHeight = 192;
constexpr int kPagePixelCount = kPageWidth * kPageHeight;
constexpr int kPagePaletteBytes = 32;
constexpr int kPageRowBytes = kPageWidth / 2;
constexpr int kPagePixelBytes = kPageRowBytes * kPageHeight;
constexpr qint64 kPageBlockSize = 51200;
constexpr qint64 kPageArchiveSize = kPageBlockSize * (kPageCount / 2);
// A page's own bytes as PageArchive::PageBytes gives them: palette, then rows.
constexpr int kPageBytes = kPagePaletteBytes + kPagePixelBytes;

constexpr qint64 PagePaletteOffset(int page) {
    return (page / 2) * kPageBlockSize + kPagePaletteBytes * (page % 2);
}
constexpr qint64 PageRowOffset(int page, int row) {
    return (page / 2) * kPageBlockSize + 64 + kPageRowBytes * (page % 2) + 256 * qint64(row);
}

// "page-05" for page 5: what the name of every file holding one page begins
// with (backups, exported and rendered pages, the report's pictures, the
// dialogs' suggestions), by the archive's number as gravetool's PAGE
// argument and the text file's "#5" take it, two digits. The editor's
// captions count from 1 and show it as "Page: 6"; file names never do.
QString pageFileStem(int page);

// A page's 16 colours, decoded.
using PagePalette = std::array<TColor32, 16>;

// PlayStation 15-bit colour (bits 0-4 red, 5-9 green, 10-14 blue, bit 15
// unused) to an opaque 32-bit colour; each channel is its 5 bits times 8,
// so 31 becomes 248.
constexpr TColor32 DecodePsxColor(quint16 value) {
    return Color32(std::uint8_t((value & 31) * 8), std::uint8_t(((value >> 5) & 31) * 8),
                   std::uint8_t(((value >> 10) & 31) * 8));
}

// The bits of a colour that no colour decoded from a PlayStation one has
// set: the low three of every channel.
constexpr TColor32 kPsxLowBits = 0x00070707;
// The PlayStation colour of a 32-bit one whose kPsxLowBits are clear, as a
// 15-bit number (red in bits 0-4, green 5-9, blue 10-14): the inverse of
// DecodePsxColor, and the index of the tables that match colours to a
// palette without a search.
constexpr std::size_t psxKey(TColor32 c) {
    return ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00);
}

// Index of the palette entry with this red, green and blue (alpha is not
// compared). The highest matching index wins; no match gives 0.
quint8 GetColorIndex(const PagePalette& palette, quint8 r, quint8 g, quint8 b);

// EncodePage on page bytes of the form PageArchive::PageBytes gives
// (`pageBytes`, kPageBytes long): the rows after the palette take the pixels.
qint64 EncodePageBytes(const TBitmap32& image, QByteArray& pageBytes, const PagePalette& palette);
// The palette held in page bytes of that form.
PagePalette PageBytesPalette(QByteArrayView pageBytes);
// DecodePage on page bytes of that form: their palette's colours into
// `image`, which becomes 256 x 192 and opaque.
void DecodePageBytes(QByteArrayView pageBytes, TBitmap32& image);

// The whole archive in memory, exactly as the file held it. Pages are
// numbered 0 to 91; every page operation throws grave::Error for another
// number or on an archive that holds no bytes (a default-constructed one).
class PageArchive {
  public:
    PageArchive() = default;

    // Reads the whole file. An archive too short for 92 pages is refused with
    // a message naming the file, its size and the size needed, so that no
    // page is ever read or written outside the loaded bytes; a CD image or
    // its cue sheet is refused naming the disc commands (refuseDiscImage).
    static PageArchive Load(const QString& fileName);
    // The same check on bytes already in memory; `fileName` is for the message.
    static PageArchive FromBytes(QByteArray bytes, const QString& fileName = QString());

    // Every byte, including block tails and anything after the last block.
    const QByteArray& Bytes() const { return bytes_; }
    bool IsEmpty() const { return bytes_.isEmpty(); }

    PagePalette Palette(int page) const;
    // The page's palette into `palette` and its pixels into `image`, which
    // becomes 256 x 192 and opaque.
    void DecodePage(int page, PagePalette& palette, TBitmap32& image) const;
    // Writes the pixels of `image` into the page's rows, matching each
    // colour with GetColorIndex against `palette`; the page's own palette
    // bytes are left alone. Pixels are taken in memory order, two to a byte,
    // and re-wrapped at 256 a row whatever the image's width: a smaller image
    // changes only the first bytes of the page, an odd last pixel is ignored
    // and pixels beyond the page's 49,152 are dropped. Returns how many of the
    // pixels written had a colour that is not in `palette` (they became 0).
    qint64 EncodePage(const TBitmap32& image, int page, const PagePalette& palette);

    // The page's bytes as stored, for exchange with TIM files: 32 palette
    // bytes, and the 192 rows of 128 bytes one after another.
    QByteArray PaletteBytes(int page) const;
    QByteArray PixelBytes(int page) const;
    // Replace the first bytes of the palette (at most 32) or of the rows (at
    // most 24,576, row after row); anything longer is ignored.
    void ReplacePaletteBytes(int page, QByteArrayView bytes);
    void ReplacePixelBytes(int page, QByteArrayView bytes);
    // All of the page's own bytes, kPageBytes of them: the 32 palette bytes,
    // then the rows one after another. What a page write replaces and undoes.
    QByteArray PageBytes(int page) const;
    // Replaces them; `bytes` must be kPageBytes long.
    void ReplacePageBytes(int page, QByteArrayView bytes);
    // True when the page holds exactly `pageBytes` (PageBytes's form),
    // compared where they lie, without a copy.
    bool HoldsPage(int page, QByteArrayView pageBytes) const;

    // Writes every byte to `fileName` through writeFileSafely: on failure the
    // file stays as it was and the archive in memory keeps the change.
    void Save(const QString& fileName) const;

  private:
    explicit PageArchive(QByteArray bytes) : bytes_(std::move(bytes)) {}
    void checkPage(int page) const;

    QByteArray bytes_;
};

}  // namespace grave

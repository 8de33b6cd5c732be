#include "page_archive.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "bitmap32.h"
#include "disc_image.h"
#include "error.h"
#include "file_io.h"

namespace grave {
namespace {

constexpr TColor32 kRgbMask = 0x00FFFFFF;
constexpr TColor32 kLowBits = kPsxLowBits;
constexpr quint8 kNoMatch = 0xFF;

}  // namespace

QString pageFileStem(int page) {
    return QStringLiteral("page-%1").arg(page, 2, 10, QLatin1Char('0'));
}

quint8 GetColorIndex(const PagePalette& palette, quint8 r, quint8 g, quint8 b) {
    const TColor32 wanted = Color32(r, g, b, 0);
    quint8 result = 0;
    for (int i = 0; i < 16; ++i)
        if ((palette[i] & kRgbMask) == wanted) result = quint8(i);
    return result;
}

PageArchive PageArchive::Load(const QString& fileName) {
    return FromBytes(readWholeFile(fileName), fileName);
}

PageArchive PageArchive::FromBytes(QByteArray bytes, const QString& fileName) {
    // A CD image is as long as an archive or longer: its volume descriptor
    // would be the first thing a page write overwrites.
    refuseDiscImage(bytes, fileName, QStringLiteral("a page archive"));
    if (bytes.size() < kPageArchiveSize)
        throw Error(QStringLiteral("The page archive \"%1\" is too short: it holds %2 bytes, "
                                   "but %3 pages need %4 bytes")
                        .arg(fileName)
                        .arg(bytes.size())
                        .arg(kPageCount)
                        .arg(kPageArchiveSize));
    return PageArchive(std::move(bytes));
}

void PageArchive::checkPage(int page) const {
    if (page < 0 || page >= kPageCount)
        throw Error(QStringLiteral("Page %1 does not exist: pages are numbered 0 to %2")
                        .arg(page)
                        .arg(kPageCount - 1));
    // Only a default-constructed archive can be short; FromBytes refuses the rest.
    if (bytes_.size() < kPageArchiveSize) throw Error(QStringLiteral("No page archive is loaded"));
}

PagePalette PageArchive::Palette(int page) const {
    checkPage(page);
    const auto* p = reinterpret_cast<const quint8*>(bytes_.constData() + PagePaletteOffset(page));
    PagePalette palette;
    for (int i = 0; i < 16; ++i) palette[i] = DecodePsxColor(quint16(p[2 * i] | p[2 * i + 1] << 8));
    return palette;
}

namespace {

// Decodes the 192 rows that `rowAt(r)` points to with `palette` into
// `image`, which becomes 256 x 192 and opaque.
template <typename RowAt>
void decodeRows(const PagePalette& palette, RowAt rowAt, TBitmap32& image) {
    image.SetSize(kPageWidth, kPageHeight);
    // Both pixels of every possible byte, so each byte is one lookup.
    std::array<std::array<TColor32, 2>, 256> pairs;
    for (int v = 0; v < 256; ++v) pairs[v] = {palette[v & 15], palette[v >> 4]};
    for (int row = 0; row < kPageHeight; ++row) {
        const quint8* in = rowAt(row);
        TColor32* out = image.ScanLine(row);
#if defined(__SSE2__) && defined(__x86_64__)
        // Two bytes, four pixels, one 16-byte store.
        for (int i = 0; i < kPageRowBytes; i += 2) {
            const __m128i first =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[in[i]].data()));
            const __m128i second =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[in[i + 1]].data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_unpacklo_epi64(first, second));
        }
#else
        for (int i = 0; i < kPageRowBytes; ++i) std::memcpy(out + 2 * i, pairs[in[i]].data(), 8);
#endif
    }
}

}  // namespace

void PageArchive::DecodePage(int page, PagePalette& palette, TBitmap32& image) const {
    palette = Palette(page);
    const auto* source = reinterpret_cast<const quint8*>(bytes_.constData());
    decodeRows(
        palette, [&](int row) { return source + PageRowOffset(page, row); }, image);
}

void DecodePageBytes(QByteArrayView pageBytes, TBitmap32& image) {
    if (pageBytes.size() != kPageBytes)
        throw Error(
            QStringLiteral("A page holds %1 bytes, not %2").arg(kPageBytes).arg(pageBytes.size()));
    const auto* rows = reinterpret_cast<const quint8*>(pageBytes.data()) + kPagePaletteBytes;
    decodeRows(
        PageBytesPalette(pageBytes), [&](int row) { return rows + row * kPageRowBytes; }, image);
}

bool PageArchive::HoldsPage(int page, QByteArrayView pageBytes) const {
    checkPage(page);
    if (pageBytes.size() != kPageBytes) return false;
    const char* source = bytes_.constData();
    if (std::memcmp(source + PagePaletteOffset(page), pageBytes.data(), kPagePaletteBytes) != 0)
        return false;
    const char* rows = pageBytes.data() + kPagePaletteBytes;
    for (int row = 0; row < kPageHeight; ++row)
        if (std::memcmp(source + PageRowOffset(page, row), rows + row * kPageRowBytes,
                        kPageRowBytes) != 0)
            return false;
    return true;
}

namespace {

// Encodes `image` into the rows that `rowAt(r)` points to, as EncodePage
// describes.
template <typename RowAt>
qint64 encodeRows(const TBitmap32& image, const PagePalette& palette, RowAt rowAt) {
    // Palette colours decoded from the archive have the low three bits of
    // every channel clear, so a table over the other 15 bits answers every
    // pixel of that form; other pixels, and palettes of other colours, take
    // the plain scan. Rising order lets the highest index win, as in
    // GetColorIndex.
    std::array<quint8, 1 << 15> table;
    table.fill(kNoMatch);
    for (int i = 0; i < 16; ++i)
        if ((palette[i] & kLowBits) == 0) table[psxKey(palette[i])] = quint8(i);

    qint64 unmatched = 0;
    const auto scan = [&](TColor32 c) -> unsigned {
        for (int i = 15; i >= 0; --i)
            if (((palette[i] ^ c) & kRgbMask) == 0) return unsigned(i);
        ++unmatched;
        return 0;
    };
    const auto slowIndex = [&](TColor32 c) -> unsigned {
        if ((c & kLowBits) == 0) {
            const quint8 index = table[psxKey(c)];
            if (index != kNoMatch) return index;
            ++unmatched;
            return 0;
        }
        return scan(c);
    };

    const qint64 byteCount = std::min<qint64>(qint64(image.PixelCount()) / 2, kPagePixelBytes);
    const TColor32* pixels = image.Bits();
    for (qint64 done = 0, row = 0; done < byteCount; ++row) {
        const qint64 count = std::min<qint64>(kPageRowBytes, byteCount - done);
        const TColor32* in = pixels + 2 * done;
        quint8* out = rowAt(int(row));
        const auto encodeByte = [&](qint64 i) {
            const TColor32 left = in[2 * i], right = in[2 * i + 1];
            if (((left | right) & kLowBits) == 0) {
                const unsigned l = table[psxKey(left)], r = table[psxKey(right)];
                // Both found: neither is kNoMatch.
                if ((l | r) < 16) {
                    out[i] = quint8(r << 4 | l);
                    return;
                }
            }
            const unsigned l = slowIndex(left);
            out[i] = quint8(slowIndex(right) << 4 | l);
        };
        for (qint64 i = 0; i < count; ++i) encodeByte(i);
        done += count;
    }
    return unmatched;
}

}  // namespace

qint64 PageArchive::EncodePage(const TBitmap32& image, int page, const PagePalette& palette) {
    checkPage(page);
    auto* target = reinterpret_cast<quint8*>(bytes_.data());
    return encodeRows(image, palette, [&](int row) { return target + PageRowOffset(page, row); });
}

qint64 EncodePageBytes(const TBitmap32& image, QByteArray& pageBytes, const PagePalette& palette) {
    if (pageBytes.size() != kPageBytes)
        throw Error(
            QStringLiteral("A page holds %1 bytes, not %2").arg(kPageBytes).arg(pageBytes.size()));
    auto* rows = reinterpret_cast<quint8*>(pageBytes.data()) + kPagePaletteBytes;
    return encodeRows(image, palette, [&](int row) { return rows + row * kPageRowBytes; });
}

PagePalette PageBytesPalette(QByteArrayView pageBytes) {
    PagePalette palette{};
    const auto* p = reinterpret_cast<const quint8*>(pageBytes.data());
    for (int i = 0; i < 16 && 2 * i + 1 < pageBytes.size(); ++i)
        palette[i] = DecodePsxColor(quint16(p[2 * i] | p[2 * i + 1] << 8));
    return palette;
}

QByteArray PageArchive::PaletteBytes(int page) const {
    checkPage(page);
    return bytes_.mid(PagePaletteOffset(page), kPagePaletteBytes);
}

QByteArray PageArchive::PixelBytes(int page) const {
    checkPage(page);
    QByteArray result(kPagePixelBytes, Qt::Uninitialized);
    for (int row = 0; row < kPageHeight; ++row)
        std::memcpy(result.data() + row * kPageRowBytes,
                    bytes_.constData() + PageRowOffset(page, row), kPageRowBytes);
    return result;
}

void PageArchive::ReplacePaletteBytes(int page, QByteArrayView bytes) {
    checkPage(page);
    const qsizetype count = std::min<qsizetype>(bytes.size(), kPagePaletteBytes);
    if (count > 0)
        std::memcpy(bytes_.data() + PagePaletteOffset(page), bytes.data(), size_t(count));
}

void PageArchive::ReplacePixelBytes(int page, QByteArrayView bytes) {
    checkPage(page);
    const qsizetype total = std::min<qsizetype>(bytes.size(), kPagePixelBytes);
    for (qsizetype done = 0; done < total; done += kPageRowBytes) {
        const qsizetype count = std::min<qsizetype>(kPageRowBytes, total - done);
        std::memcpy(bytes_.data() + PageRowOffset(page, int(done / kPageRowBytes)),
                    bytes.data() + done, size_t(count));
    }
}

QByteArray PageArchive::PageBytes(int page) const {
    return PaletteBytes(page) + PixelBytes(page);
}

void PageArchive::ReplacePageBytes(int page, QByteArrayView bytes) {
    checkPage(page);
    if (bytes.size() != kPageBytes)
        throw Error(
            QStringLiteral("A page holds %1 bytes, not %2").arg(kPageBytes).arg(bytes.size()));
    ReplacePaletteBytes(page, bytes.first(kPagePaletteBytes));
    ReplacePixelBytes(page, bytes.sliced(kPagePaletteBytes));
}

void PageArchive::Save(const QString& fileName) const {
    if (bytes_.isEmpty()) throw Error(QStringLiteral("No page archive is loaded"));
    writeFileSafely(fileName, bytes_);
}

}  // namespace grave

#include "subtitle_strip.h"

#include <QtEndian>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <climits>

#include "bitmap32.h"
#include "error.h"
#include "file_io.h"

namespace grave {
namespace {

// The three bytes r, g, b of a strip pixel read as a little-endian number
// (red in bits 0-7, blue in 16-23) and the opaque colour they stand for.
inline TColor32 fromRgbBytes(quint32 rgb) {
    return 0xFF000000u | qbswap(rgb << 8);
}
inline quint32 toRgbBytes(TColor32 c) {
    return qbswap(c) >> 8;
}

// Portable loops: four pixels are twelve bytes, three little-endian words.
void decodeRgbBytesPlain(const uchar* src, TColor32* dst, qint64 count) {
    qint64 k = 0;
    for (; k + 4 <= count; k += 4, src += 12) {
        const quint32 w0 = qFromLittleEndian<quint32>(src);
        const quint32 w1 = qFromLittleEndian<quint32>(src + 4);
        const quint32 w2 = qFromLittleEndian<quint32>(src + 8);
        dst[k] = fromRgbBytes(w0);
        dst[k + 1] = fromRgbBytes((w0 >> 24) | (w1 << 8));
        dst[k + 2] = fromRgbBytes((w1 >> 16) | (w2 << 16));
        dst[k + 3] = fromRgbBytes(w2 >> 8);
    }
    for (; k < count; ++k, src += 3) dst[k] = Color32(src[0], src[1], src[2], 255);
}

void encodeRgbBytesPlain(const TColor32* src, uchar* dst, qint64 count) {
    qint64 k = 0;
    for (; k + 4 <= count; k += 4, dst += 12) {
        const quint32 t0 = toRgbBytes(src[k]), t1 = toRgbBytes(src[k + 1]);
        const quint32 t2 = toRgbBytes(src[k + 2]), t3 = toRgbBytes(src[k + 3]);
        qToLittleEndian<quint32>(t0 | (t1 << 24), dst);
        qToLittleEndian<quint32>((t1 >> 8) | (t2 << 16), dst + 4);
        qToLittleEndian<quint32>((t2 >> 16) | (t3 << 8), dst + 8);
    }
    for (; k < count; ++k, dst += 3) {
        dst[0] = RedComponent(src[k]);
        dst[1] = GreenComponent(src[k]);
        dst[2] = BlueComponent(src[k]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// One byte shuffle turns four pixels of twelve bytes into four colours and
// back. A 16-byte load or store must stay inside the buffer, so the last
// pixels go through the portable loop.
__attribute__((target("ssse3"))) void decodeRgbBytesSsse3(const uchar* src, TColor32* dst,
                                                          qint64 count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    qint64 k = 0;
    for (; k + 6 <= count; k += 4, src += 12) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         _mm_or_si128(_mm_shuffle_epi8(rgb, order), alpha));
    }
    decodeRgbBytesPlain(src, dst + k, count - k);
}

__attribute__((target("ssse3"))) void encodeRgbBytesSsse3(const TColor32* src, uchar* dst,
                                                          qint64 count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    qint64 k = 0;
    for (; k + 6 <= count; k += 4, dst += 12) {
        const __m128i argb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(argb, order));
    }
    encodeRgbBytesPlain(src + k, dst, count - k);
}

bool hasSsse3() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
#endif

}  // namespace

namespace detail {

void decodeRgbPixels(const uchar* src, TColor32* dst, qint64 count, bool portable) {
#if defined(__x86_64__) || defined(__i386__)
    if (!portable && hasSsse3()) return decodeRgbBytesSsse3(src, dst, count);
#endif
    (void)portable;
    decodeRgbBytesPlain(src, dst, count);
}

void encodeRgbPixels(const TColor32* src, uchar* dst, qint64 count, bool portable) {
#if defined(__x86_64__) || defined(__i386__)
    if (!portable && hasSsse3()) return encodeRgbBytesSsse3(src, dst, count);
#endif
    (void)portable;
    encodeRgbBytesPlain(src, dst, count);
}

}  // namespace detail

TSubsSize subsSizeForBytes(qint64 fileSize) {
    const qint64 height = fileSize < 0 ? 0 : fileSize / kSubsRowBytes;
    // PixelCount must stay a signed 32-bit index, as the window keeps it.
    if (height > (qint64(INT_MAX) + 1) / kSubsWidth)
        throw Error(QStringLiteral("The subs file is too large (%1 rows)").arg(height));
    TSubsSize size;
    size.Height = qint32(height);
    size.PixelCount = qint32(qint64(size.Width) * height - 1);
    return size;
}

TSubsSize decodeSubs(const QByteArray& data, TBitmap32& bitmap) {
    const TSubsSize size = subsSizeForBytes(data.size());
    // A bitmap of the same size keeps its memory, as on the read-back after
    // an import; SetSize leaves the bitmap as it was if it cannot allocate.
    bitmap.SetSize(size.Width, size.Height);
    detail::decodeRgbPixels(reinterpret_cast<const uchar*>(data.constData()), bitmap.Bits(),
                            qint64(size.PixelCount) + 1);
    return size;
}

TSubsSize loadSubsFile(const QString& fileName, TBitmap32& bitmap) {
    return decodeSubs(readWholeFile(fileName), bitmap);
}

QByteArray encodeSubs(const TBitmap32& picture) {
    if (picture.Width() != kSubsWidth && !picture.Empty())
        throw Error(QStringLiteral("A subs picture must be %1 pixels wide").arg(kSubsWidth));
    const qint64 count = qint64(picture.PixelCount());
    QByteArray bytes(qsizetype(count * 3), Qt::Uninitialized);
    auto* dst = reinterpret_cast<uchar*>(bytes.data());
    detail::encodeRgbPixels(picture.Bits(), dst, count);
    return bytes;
}

void saveSubsFile(const TBitmap32& picture, const QString& fileName) {
    writeFileSafely(fileName, encodeSubs(picture));
}

QString wrongSubsSizeMessage(const TSubsSize& size) {
    return QStringLiteral("Wrong image size! Must be %1x%2!").arg(size.Width).arg(size.Height);
}

bool fitsSubs(const TBitmap32& picture, const TSubsSize& size) {
    return picture.Width() == size.Width && picture.Height() == size.Height;
}

}  // namespace grave

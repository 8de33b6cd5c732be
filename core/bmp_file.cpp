#include "bmp_file.h"

#include <QBuffer>
#include <QImageReader>
#include <bit>
#include <climits>
#include <cstring>
#include <optional>

#include "bitmap32.h"
#include "error.h"
#include "file_io.h"

namespace grave {
namespace {

constexpr qint64 kFileHeaderSize = 14;
constexpr qint64 kWrittenInfoSize = 108;
constexpr qint64 kWrittenHeaderSize = kFileHeaderSize + kWrittenInfoSize + 12;  // 134
constexpr quint32 kRedMask = 0x00FF0000;
constexpr quint32 kGreenMask = 0x0000FF00;
constexpr quint32 kBlueMask = 0x000000FF;
constexpr quint32 kAlphaMask = 0xFF000000;

quint16 readU16(const uchar* p) {
    return quint16(p[0] | (p[1] << 8));
}
quint32 readU32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
qint32 readS32(const uchar* p) {
    return qint32(readU32(p));
}

void putU16(uchar* p, quint16 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
void putU32(uchar* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * i));
}

// Takes a channel out of `pixel` by `mask` and returns it as an 8-bit value
// whose top bit is the mask's top bit.
quint32 extractChannel(quint32 pixel, quint32 mask) {
    if (mask == 0) return 0;
    const int low = std::countr_zero(mask);
    const int bits = 32 - std::countl_zero(mask) - low;
    const quint32 value = (pixel & mask) >> low;
    return bits >= 8 ? (value >> (bits - 8)) & 0xFF : (value << (8 - bits)) & 0xFF;
}

// The 24- and 32-bit forms read here; nullopt hands the file on to Qt's readers.
std::optional<TBitmap32> decodeDirectBmp(const QByteArray& data) {
    const qint64 size = data.size();
    const auto* file = reinterpret_cast<const uchar*>(data.constData());
    if (size < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return std::nullopt;

    const qint64 infoSize = readU32(file + kFileHeaderSize);
    if (infoSize == 12 || infoSize == 64 || infoSize < 40 || infoSize > 4095) return std::nullopt;
    if (kFileHeaderSize + infoSize > size) return std::nullopt;
    const uchar* info = file + kFileHeaderSize;

    qint64 width = readS32(info + 4);
    qint64 height = readS32(info + 8);
    const int bitsPerPixel = readU16(info + 14);
    const quint32 compression = readU32(info + 16);
    const qint64 coloursUsed = readU32(info + 32);
    if (compression != 0 && compression != 3) return std::nullopt;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return std::nullopt;
    if (compression == 3 && bitsPerPixel == 24) return std::nullopt;

    width = width < 0 ? -width : width;
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (width > INT_MAX || height > INT_MAX) return std::nullopt;

    const bool headerHasAlpha = infoSize >= 56;
    qint64 pos = kFileHeaderSize + infoSize;
    bool plainCopy = true;
    quint32 red = kRedMask, green = kGreenMask, blue = kBlueMask, alpha = kAlphaMask;
    if (compression == 3) {
        red = infoSize >= 52 ? readU32(info + 40) : 0;
        green = infoSize >= 52 ? readU32(info + 44) : 0;
        blue = infoSize >= 52 ? readU32(info + 48) : 0;
        alpha = headerHasAlpha ? readU32(info + 52) : 0;
        if (red != 0 && green != 0 && blue != 0) {
            // Version-4 and -5 headers from other writers hold the masks and
            // keep the rows right behind the header, as their row offset says;
            // our own files repeat the masks and say so in the row offset.
            const qint64 rowOffset = readU32(file + 10);
            const bool rowsFollowHeader = infoSize >= 108 && rowOffset == pos + 4 * coloursUsed;
            if (!rowsFollowHeader) pos += 12;
        } else {
            if (pos + 12 > size) return std::nullopt;
            red = readU32(file + pos);
            green = readU32(file + pos + 4);
            blue = readU32(file + pos + 8);
            pos += 12;
        }
        if (red == 0 || green == 0 || blue == 0 || (red & green) || (red & blue) ||
            (green & blue)) {
            red = kRedMask;
            green = kGreenMask;
            blue = kBlueMask;
        }
        if (headerHasAlpha && (alpha & (red | green | blue))) alpha = ~(red | green | blue);
        plainCopy = red == kRedMask && green == kGreenMask && blue == kBlueMask &&
                    (!headerHasAlpha || alpha == kAlphaMask);
    }
    pos += 4 * coloursUsed;

    const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
    if (pos > size || (stride > 0 && (size - pos) / stride < height)) return std::nullopt;

    TBitmap32 bitmap{int(width), int(height)};
    for (qint64 row = 0; row < height && width > 0; ++row) {
        const uchar* src = file + pos + row * stride;
        TColor32* dst = bitmap.ScanLine(int(topDown ? row : height - 1 - row));
        if (bitsPerPixel == 24) {
            for (qint64 x = 0; x < width; ++x, src += 3) dst[x] = Color32(src[2], src[1], src[0]);
        } else if (plainCopy) {
            std::memcpy(dst, src, std::size_t(width) * 4);
        } else {
            for (qint64 x = 0; x < width; ++x, src += 4) {
                const quint32 px = readU32(src);
                // A header without an alpha mask, or a zero alpha mask, means
                // no alpha channel: the pixels are opaque.
                const quint32 a = headerHasAlpha && alpha != 0 ? extractChannel(px, alpha) : 255;
                dst[x] = Color32(extractChannel(px, red), extractChannel(px, green),
                                 extractChannel(px, blue), a);
            }
        }
    }
    if (bitsPerPixel == 32 && !headerHasAlpha) {
        TColor32* px = bitmap.Bits();
        const std::size_t count = bitmap.PixelCount();
        bool anyAlpha = false;
        for (std::size_t i = 0; i < count && !anyAlpha; ++i) anyAlpha = (px[i] >> 24) != 0;
        if (!anyAlpha)
            for (std::size_t i = 0; i < count; ++i) px[i] |= kAlphaMask;
    }
    return bitmap;
}

// Qt's reader scales 16-bit channels unevenly (a full 6-bit green reads as
// 254), so 16-bit files are read here, each channel scaled to 0..255.
std::optional<TBitmap32> decodeSixteenBitBmp(const QByteArray& data) {
    const qint64 size = data.size();
    const auto* file = reinterpret_cast<const uchar*>(data.constData());
    if (size < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
    const qint64 infoSize = readU32(file + kFileHeaderSize);
    if (infoSize < 40 || infoSize == 64 || infoSize > 4095 || kFileHeaderSize + infoSize > size)
        return std::nullopt;
    const uchar* info = file + kFileHeaderSize;
    if (readU16(info + 14) != 16) return std::nullopt;
    const quint32 compression = readU32(info + 16);
    if (compression != 0 && compression != 3) return std::nullopt;

    quint32 masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (compression == 3) {
        if (infoSize >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = readU32(info + 40 + 4 * i);
        } else {
            if (kFileHeaderSize + infoSize + 12 > size) return std::nullopt;
            for (int i = 0; i < 3; ++i)
                masks[i] = readU32(file + kFileHeaderSize + infoSize + 4 * i);
        }
        if (infoSize >= 56) masks[3] = readU32(info + 52);
    }
    for (quint32& m : masks) m &= 0xFFFF;
    if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) return std::nullopt;

    qint64 width = readS32(info + 4);
    qint64 height = readS32(info + 8);
    width = width < 0 ? -width : width;
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (width > INT_MAX || height > INT_MAX) return std::nullopt;
    const qint64 pos = readU32(file + 10);
    const qint64 stride = (width * 16 + 31) / 32 * 4;
    if (pos > size || (stride > 0 && (size - pos) / stride < height)) return std::nullopt;

    auto scaled = [](quint32 pixel, quint32 mask) -> quint32 {
        const int low = std::countr_zero(mask);
        const quint32 max = mask >> low;
        return (((pixel & mask) >> low) * 255 + max / 2) / max;
    };
    TBitmap32 bitmap{int(width), int(height)};
    for (qint64 row = 0; row < height && width > 0; ++row) {
        const uchar* src = file + pos + row * stride;
        TColor32* dst = bitmap.ScanLine(int(topDown ? row : height - 1 - row));
        for (qint64 x = 0; x < width; ++x, src += 2) {
            const quint32 px = readU16(src);
            const quint32 a = masks[3] ? scaled(px, masks[3]) : 255;
            dst[x] = Color32(scaled(px, masks[0]), scaled(px, masks[1]), scaled(px, masks[2]), a);
        }
    }
    return bitmap;
}

// What the image readers give, drawn over opaque white.
void flattenOverWhite(TBitmap32& bitmap) {
    TColor32* px = bitmap.Bits();
    for (std::size_t i = 0, n = bitmap.PixelCount(); i < n; ++i) {
        const TColor32 c = px[i];
        const quint32 a = AlphaComponent(c);
        if (a == 255) continue;
        auto over = [a](quint32 v) { return quint8((v * a + 255 * (255 - a) + 127) / 255); };
        px[i] = Color32(over(RedComponent(c)), over(GreenComponent(c)), over(BlueComponent(c)));
    }
}

// Qt's readers by content, drawn over opaque white.
TBitmap32 decodeWithImageReaders(const QByteArray& data) {
    if (std::optional<TBitmap32> bitmap = decodeSixteenBitBmp(data)) {
        flattenOverWhite(*bitmap);
        return std::move(*bitmap);
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) throw Error(QStringLiteral("Unsupported stream format"));
    TBitmap32 bitmap;
    bitmap.Assign(image);
    flattenOverWhite(bitmap);
    return bitmap;
}

}  // namespace

QByteArray encodeBmp(const TBitmap32& bitmap) {
    const qint64 w = bitmap.Width(), h = bitmap.Height();
    const qint64 imageSize = 4 * w * h;
    QByteArray out(kWrittenHeaderSize + imageSize, '\0');
    auto* p = reinterpret_cast<uchar*>(out.data());
    p[0] = 'B';
    p[1] = 'M';
    putU32(p + 2, quint32(kWrittenHeaderSize + imageSize));
    putU32(p + 10, quint32(kWrittenHeaderSize));
    uchar* info = p + kFileHeaderSize;
    putU32(info, quint32(kWrittenInfoSize));
    putU32(info + 4, quint32(w));
    putU32(info + 8, quint32(h));
    putU16(info + 12, 1);
    putU16(info + 14, 32);
    putU32(info + 16, 3);
    putU32(info + 20, quint32(imageSize));
    putU32(info + 40, kRedMask);
    putU32(info + 44, kGreenMask);
    putU32(info + 48, kBlueMask);
    putU32(info + 52, kAlphaMask);
    putU32(info + 56, 0x73524742);  // sRGB
    putU32(p + 122, kRedMask);
    putU32(p + 126, kGreenMask);
    putU32(p + 130, kBlueMask);
    uchar* rows = p + kWrittenHeaderSize;
    const std::size_t rowBytes = std::size_t(w) * 4;
    for (qint64 y = 0; y < h && w > 0; ++y)
        std::memcpy(rows + std::size_t(h - 1 - y) * rowBytes, bitmap.ScanLine(int(y)), rowBytes);
    return out;
}

void saveBmpFile(const TBitmap32& bitmap, const QString& fileName) {
    writeFileSafely(fileName, encodeBmp(bitmap));
}

TBitmap32 decodeBitmap(const QByteArray& data) {
    if (std::optional<TBitmap32> bitmap = decodeDirectBmp(data)) return std::move(*bitmap);
    return decodeWithImageReaders(data);
}

TBitmap32 loadBitmapFile(const QString& fileName) {
    return decodeBitmap(readWholeFile(fileName));
}

}  // namespace grave

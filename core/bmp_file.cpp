#include "bmp_file.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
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

// A channel taken out of `pixel` by `mask` and scaled to 0..255, whatever
// the mask's width: a full 2-bit alpha reads 255, a full 5-bit red 255.
quint32 scaledChannel(quint32 pixel, quint32 mask) {
    if (mask == 0) return 0;
    const int low = std::countr_zero(mask);
    const quint64 max = mask >> low;
    return quint32((quint64((pixel & mask) >> low) * 255 + max / 2) / max);
}

// What the file header and the info header say, in every header version we
// check before reading; the rows' position follows from them.
struct BmpHeader {
    qint64 infoSize = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    quint32 compression = 0;
    bool os2 = false;                 // the 64-byte header, whose compression codes differ above 2
    qint64 rowOffset = 0;             // as the file header says
    qint64 tableEnd = 0;              // end of the header, the masks and the colour table
    quint32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha for 16 and 32 bits
    bool headerHasAlpha = false;      // the header has room for an alpha mask
    bool masksUsable = true;
};

bool isRunLength(const BmpHeader& h) {
    return (h.compression == 1 && h.bitsPerPixel == 8) ||
           (h.compression == 2 && h.bitsPerPixel == 4);
}
bool isUncompressed(const BmpHeader& h) {
    return h.compression == 0 || (h.compression == 3 && !h.os2);
}

qint64 rowStride(const BmpHeader& h) {
    return (h.width * h.bitsPerPixel + 31) / 32 * 4;
}

// nullopt when the data is no BMP whose header we can read; Qt's readers get it.
std::optional<BmpHeader> parseBmpHeader(const uchar* file, qint64 size) {
    if (size < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
    BmpHeader h;
    h.infoSize = readU32(file + kFileHeaderSize);
    if (h.infoSize != 12 && (h.infoSize < 40 || h.infoSize > 4095)) return std::nullopt;
    if (kFileHeaderSize + h.infoSize > size) return std::nullopt;
    const uchar* info = file + kFileHeaderSize;
    h.rowOffset = readU32(file + 10);
    h.tableEnd = kFileHeaderSize + h.infoSize;

    qint64 coloursUsed = 0;
    qint64 tableEntrySize = 4;
    if (h.infoSize == 12) {
        h.width = readU16(info + 4);
        h.height = readU16(info + 6);
        h.bitsPerPixel = readU16(info + 10);
        tableEntrySize = 3;
    } else {
        h.width = readS32(info + 4);
        h.height = readS32(info + 8);
        h.bitsPerPixel = readU16(info + 14);
        h.compression = readU32(info + 16);
        coloursUsed = readU32(info + 32);
        h.os2 = h.infoSize == 64;
    }
    h.width = h.width < 0 ? -h.width : h.width;
    h.topDown = h.height < 0;
    h.height = h.topDown ? -h.height : h.height;
    if (h.width > INT_MAX || h.height > INT_MAX) return std::nullopt;

    if (h.bitsPerPixel <= 8) {
        if (coloursUsed == 0 && h.bitsPerPixel > 0) coloursUsed = qint64(1) << h.bitsPerPixel;
    } else if (!h.os2 && h.infoSize != 12 && (h.bitsPerPixel == 16 || h.bitsPerPixel == 32)) {
        h.headerHasAlpha = h.infoSize >= 56;
        static constexpr quint32 kSixteen[4] = {0x7C00, 0x03E0, 0x001F, 0};
        static constexpr quint32 kThirtyTwo[4] = {kRedMask, kGreenMask, kBlueMask, kAlphaMask};
        std::copy_n(h.bitsPerPixel == 16 ? kSixteen : kThirtyTwo, 4, h.masks);
        if (h.compression == 3) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = h.infoSize >= 52 ? readU32(info + 40 + 4 * i) : 0;
            h.masks[3] = h.headerHasAlpha ? readU32(info + 52) : 0;
            // Masks missing from the header follow it.
            const bool inHeader = h.bitsPerPixel == 16
                                      ? h.infoSize >= 52
                                      : h.masks[0] != 0 && h.masks[1] != 0 && h.masks[2] != 0;
            if (!inHeader) {
                if (h.tableEnd + 12 > size) {
                    h.masksUsable = false;
                } else {
                    for (int i = 0; i < 3; ++i) h.masks[i] = readU32(file + h.tableEnd + 4 * i);
                }
                h.tableEnd += 12;
            }
        }
    } else if (h.compression == 3 && !h.os2) {
        h.tableEnd += 12;  // masks of a form Qt's readers decode
    }
    h.tableEnd += tableEntrySize * coloursUsed;
    return h;
}

// Where the rows start: at the row offset when it lies at or after the end of
// the header and colour table and inside the data, else right after the
// colour table. A file that ends before the rows behind its offset do is cut
// short, not a file with a wrong offset: reading it from elsewhere would
// show shifted pixels. Qt's readers seek the same way.
qint64 rowPosition(const BmpHeader& h, qint64 size) {
    return h.rowOffset >= h.tableEnd && h.rowOffset <= size ? h.rowOffset : h.tableEnd;
}

// Whether the rows of `height` rows of `stride` bytes fit behind `pos`,
// without multiplying.
bool rowsFit(qint64 pos, qint64 size, qint64 stride, qint64 height) {
    return pos <= size && (stride == 0 || (size - pos) / stride >= height);
}

// Whether a run-length stream from `pos` reaches its end-of-picture marker
// before the data ends.
bool runLengthComplete(const uchar* file, qint64 size, qint64 pos, bool fourBit) {
    while (pos + 2 <= size) {
        const uchar count = file[pos], value = file[pos + 1];
        pos += 2;
        if (count != 0) continue;
        if (value == 1) return true;
        if (value == 0) continue;
        if (value == 2) {
            pos += 2;
        } else {
            const qint64 bytes = fourBit ? (value + 1) / 2 : value;
            pos += (bytes + 1) / 2 * 2;
        }
    }
    return false;
}

[[noreturn]] void throwCutShort(const QString& name) {
    throw Error(name.isEmpty()
                    ? QStringLiteral("The picture ends before its last row")
                    : QStringLiteral("The picture \"%1\" ends before its last row").arg(name));
}

// Refuses a BMP for Qt's readers whose data ends before its rows do: they
// would fill the missing rows.
void checkHandedOnBmp(const BmpHeader& h, const uchar* file, qint64 size, const QString& name) {
    const qint64 pos = rowPosition(h, size);
    if (isRunLength(h)) {
        if (pos >= size || !runLengthComplete(file, size, pos, h.bitsPerPixel == 4))
            throwCutShort(name);
    } else if (isUncompressed(h) && h.bitsPerPixel > 0 && h.bitsPerPixel <= 32) {
        if (!rowsFit(pos, size, rowStride(h), h.height)) throwCutShort(name);
    }
}

// The 16-, 24- and 32-bit uncompressed and bit-field forms, read here (Qt's
// reader scales 16-bit channels unevenly: a full 6-bit green reads 254);
// nullopt hands the file on to Qt's readers.
std::optional<TBitmap32> decodeDirectBmp(const BmpHeader& h, const uchar* file, qint64 size,
                                         const QString& name) {
    if (h.infoSize < 40 || h.os2) return std::nullopt;
    const int bitsPerPixel = h.bitsPerPixel;
    if (h.compression != 0 && h.compression != 3) return std::nullopt;
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return std::nullopt;
    if (h.compression == 3 && bitsPerPixel == 24) return std::nullopt;
    if (!h.masksUsable) return std::nullopt;

    quint32 red = h.masks[0], green = h.masks[1], blue = h.masks[2], alpha = h.masks[3];
    bool plainCopy = true;
    if (bitsPerPixel == 16) {
        red &= 0xFFFF;
        green &= 0xFFFF;
        blue &= 0xFFFF;
        alpha &= 0xFFFF;
        if (red == 0 || green == 0 || blue == 0) return std::nullopt;
    } else if (bitsPerPixel == 32 && h.compression == 3) {
        if (red == 0 || green == 0 || blue == 0 || (red & green) || (red & blue) ||
            (green & blue)) {
            red = kRedMask;
            green = kGreenMask;
            blue = kBlueMask;
        }
        if (h.headerHasAlpha && (alpha & (red | green | blue))) alpha = ~(red | green | blue);
        plainCopy = red == kRedMask && green == kGreenMask && blue == kBlueMask &&
                    (!h.headerHasAlpha || alpha == kAlphaMask);
    }

    const qint64 width = h.width, height = h.height;
    const qint64 stride = rowStride(h);
    const qint64 pos = rowPosition(h, size);
    if (!rowsFit(pos, size, stride, height)) throwCutShort(name);

    TBitmap32 bitmap{int(width), int(height)};
    for (qint64 row = 0; row < height && width > 0; ++row) {
        const uchar* src = file + pos + row * stride;
        TColor32* dst = bitmap.ScanLine(int(h.topDown ? row : height - 1 - row));
        if (bitsPerPixel == 24) {
            for (qint64 x = 0; x < width; ++x, src += 3) dst[x] = Color32(src[2], src[1], src[0]);
        } else if (bitsPerPixel == 16) {
            for (qint64 x = 0; x < width; ++x, src += 2) {
                const quint32 px = readU16(src);
                const quint32 a = alpha ? scaledChannel(px, alpha) : 255;
                dst[x] = Color32(scaledChannel(px, red), scaledChannel(px, green),
                                 scaledChannel(px, blue), a);
            }
        } else if (plainCopy) {
            std::memcpy(dst, src, std::size_t(width) * 4);
        } else {
            for (qint64 x = 0; x < width; ++x, src += 4) {
                const quint32 px = readU32(src);
                // A header without an alpha mask, or a zero alpha mask, means
                // no alpha channel: the pixels are opaque.
                const quint32 a = h.headerHasAlpha && alpha != 0 ? scaledChannel(px, alpha) : 255;
                dst[x] = Color32(scaledChannel(px, red), scaledChannel(px, green),
                                 scaledChannel(px, blue), a);
            }
        }
    }
    if (bitsPerPixel == 32 && !h.headerHasAlpha) {
        TColor32* px = bitmap.Bits();
        const std::size_t count = bitmap.PixelCount();
        bool anyAlpha = false;
        for (std::size_t i = 0; i < count && !anyAlpha; ++i) anyAlpha = (px[i] >> 24) != 0;
        if (!anyAlpha)
            for (std::size_t i = 0; i < count; ++i) px[i] |= kAlphaMask;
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

TBitmap32 decodeBitmap(const QByteArray& data, const QString& name) {
    const auto* file = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    if (const std::optional<BmpHeader> header = parseBmpHeader(file, size)) {
        if (std::optional<TBitmap32> bitmap = decodeDirectBmp(*header, file, size, name)) {
            // 16-bit files are read here as Qt's readers would give them: over white.
            if (header->bitsPerPixel == 16) flattenOverWhite(*bitmap);
            return std::move(*bitmap);
        }
        checkHandedOnBmp(*header, file, size, name);
    }
    return decodeWithImageReaders(data);
}

TBitmap32 loadBitmapFile(const QString& fileName) {
    return decodeBitmap(readWholeFile(fileName), fileName);
}

}  // namespace grave

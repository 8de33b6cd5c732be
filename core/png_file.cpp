#include "png_file.h"

#include <zlib.h>

#include <QBuffer>
#include <QImageWriter>
#include <array>
#include <optional>
#include <vector>

#include "bitmap32.h"
#include "error.h"
#include "file_io.h"

namespace grave {
namespace {

constexpr int kMaxPaletteColours = 256;

bool isOpaque(const TColor32* pixels, std::size_t count) {
    TColor32 all = 0xFF000000u;
    for (std::size_t i = 0; i < count; ++i) all &= pixels[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

// The picture as indices into its own colours, or nothing when it has
// more than 256. An open-addressed table of twice that size keeps the
// lookup to a probe or two per pixel.
struct IndexedPicture {
    std::vector<uchar> indices;
    std::vector<TColor32> colours;
};

std::optional<IndexedPicture> indexedPicture(const TBitmap32& bitmap) {
    constexpr std::size_t kSlots = 2 * kMaxPaletteColours;
    std::array<TColor32, kSlots> keys{};
    std::array<int, kSlots> values;
    values.fill(-1);
    IndexedPicture picture;
    picture.indices.resize(bitmap.PixelCount());
    uchar* out = picture.indices.data();
    TColor32 last = 0;
    int lastIndex = -1;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const TColor32* in = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor32 c = in[x];
            if (c != last || lastIndex < 0) {
                std::size_t slot = ((c * 2654435761u) >> 23) % kSlots;
                while (values[slot] >= 0 && keys[slot] != c) slot = (slot + 1) % kSlots;
                if (values[slot] < 0) {
                    if (picture.colours.size() == kMaxPaletteColours) return std::nullopt;
                    keys[slot] = c;
                    values[slot] = int(picture.colours.size());
                    picture.colours.push_back(c);
                }
                last = c;
                lastIndex = values[slot];
            }
            *out++ = uchar(lastIndex);
        }
    }
    return picture;
}

// The fewest bits a pixel that tell `colours` colours apart, as PNG allows.
int bitDepthFor(std::size_t colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 8;
}

void appendBigEndian(QByteArray& out, quint32 value) {
    out.append(char(value >> 24));
    out.append(char(value >> 16));
    out.append(char(value >> 8));
    out.append(char(value));
}

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data) {
    appendBigEndian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start));
    appendBigEndian(out, quint32(crc));
}

// A palette PNG with as many bits a pixel as its colours need: a page of
// 16 colours takes 4, half the bytes of 8 before compression and about a
// tenth fewer after it. Written here, as Qt's writer makes every palette
// picture 8-bit.
QByteArray palettePng(const TBitmap32& bitmap, const IndexedPicture& picture) {
    const int width = bitmap.Width(), height = bitmap.Height();
    const int depth = bitDepthFor(picture.colours.size());
    const int perByte = 8 / depth;
    const qint64 rowBytes = (qint64(width) * depth + 7) / 8;
    // Each row after its filter byte (0: none, which suits palette indices).
    QByteArray raw(qsizetype((rowBytes + 1) * height), '\0');
    for (int y = 0; y < height; ++y) {
        uchar* row = reinterpret_cast<uchar*>(raw.data()) + (rowBytes + 1) * y + 1;
        const uchar* in = picture.indices.data() + qint64(y) * width;
        for (int x = 0; x < width; ++x)
            row[x / perByte] |= uchar(in[x] << (8 - depth * (x % perByte + 1)));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw Error(QStringLiteral("The picture could not be compressed as PNG"));
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(depth));
    header.append(char(3));  // palette colour
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    QByteArray palette;
    for (const TColor32 c : picture.colours) {
        palette.append(char(qRed(c)));
        palette.append(char(qGreen(c)));
        palette.append(char(qBlue(c)));
    }
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "PLTE", palette);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

}  // namespace

QByteArray encodePng(const TBitmap32& bitmap) {
    if (bitmap.Empty()) throw Error(QStringLiteral("An empty picture cannot be written as PNG"));
    QImage image;
    if (!isOpaque(bitmap.Bits(), bitmap.PixelCount())) {
        image = bitmap.ImageView();
    } else {
        if (const std::optional<IndexedPicture> picture = indexedPicture(bitmap))
            return palettePng(bitmap, *picture);
        // Qt's writer leaves out the alpha channel of an opaque RGB32 image.
        image = bitmap.ImageView().convertToFormat(QImage::Format_RGB32);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) throw Error(writer.errorString());
    return data;
}

void savePngFile(const TBitmap32& bitmap, const QString& fileName) {
    writeFileSafely(fileName, encodePng(bitmap));
}

}  // namespace grave

#include "png_file.h"

#include <QBuffer>
#include <QImageWriter>
#include <array>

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

// The picture as 8-bit indices into its own colours, or a null image when
// it has more than 256. An open-addressed table of twice that size keeps
// the lookup to a probe or two per pixel.
QImage indexedImage(const TBitmap32& bitmap) {
    constexpr std::size_t kSlots = 2 * kMaxPaletteColours;
    std::array<TColor32, kSlots> keys{};
    std::array<int, kSlots> values;
    values.fill(-1);
    QList<QRgb> colours;
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_Indexed8);
    TColor32 last = 0;
    int lastIndex = -1;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const TColor32* in = bitmap.ScanLine(y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor32 c = in[x];
            if (c != last || lastIndex < 0) {
                std::size_t slot = ((c * 2654435761u) >> 23) % kSlots;
                while (values[slot] >= 0 && keys[slot] != c) slot = (slot + 1) % kSlots;
                if (values[slot] < 0) {
                    if (colours.size() == kMaxPaletteColours) return QImage();
                    keys[slot] = c;
                    values[slot] = int(colours.size());
                    colours.append(QRgb(c));
                }
                last = c;
                lastIndex = values[slot];
            }
            out[x] = uchar(lastIndex);
        }
    }
    image.setColorTable(colours);
    return image;
}

}  // namespace

QByteArray encodePng(const TBitmap32& bitmap) {
    if (bitmap.Empty()) throw Error(QStringLiteral("An empty picture cannot be written as PNG"));
    QImage image;
    if (!isOpaque(bitmap.Bits(), bitmap.PixelCount())) {
        image = bitmap.ImageView();
    } else {
        image = indexedImage(bitmap);
        // Qt's writer leaves out the alpha channel of an opaque RGB32 image.
        if (image.isNull()) image = bitmap.ImageView().convertToFormat(QImage::Format_RGB32);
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

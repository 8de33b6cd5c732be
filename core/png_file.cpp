#include "png_file.h"

#include <QBuffer>
#include <QImageWriter>

#include "bitmap32.h"
#include "error.h"
#include "file_io.h"

namespace grave {

QByteArray encodePng(const TBitmap32& bitmap) {
    if (bitmap.Empty()) throw Error(QStringLiteral("An empty picture cannot be written as PNG"));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bitmap.ImageView())) throw Error(writer.errorString());
    return data;
}

void savePngFile(const TBitmap32& bitmap, const QString& fileName) {
    writeFileSafely(fileName, encodePng(bitmap));
}

}  // namespace grave

#pragma once

#include <QByteArray>
#include <QString>

class TBitmap32;

namespace grave {

// The one BMP layout both programs write: a 134-byte header (file header,
// version-4 info header with bit-field masks, the three colour masks once
// more), then the rows bottom row first, 4 bytes a pixel (blue, green, red,
// alpha), exactly as the bitmap holds them.
QByteArray encodeBmp(const TBitmap32& bitmap);
void saveBmpFile(const TBitmap32& bitmap, const QString& fileName);

// Reads 24- and 32-bit uncompressed and bit-field BMP files itself and hands
// everything else to Qt's image readers, chosen by content; what they read is
// drawn over opaque white. Throws grave::Error("Unsupported stream format")
// for content nobody recognises.
TBitmap32 decodeBitmap(const QByteArray& data);
TBitmap32 loadBitmapFile(const QString& fileName);

}  // namespace grave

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

// Reads 16-, 24- and 32-bit uncompressed and bit-field BMP files itself, every
// channel scaled to 0..255, and hands everything else to Qt's image readers,
// chosen by content; what they read is drawn over opaque white. The rows
// start at the file's row offset when it lies behind the header and colour
// table and they fit there, else right after the colour table. Throws
// grave::Error("Unsupported stream format") for content nobody recognises,
// and refuses a BMP of any form whose data ends before its rows do (a
// run-length stream before its end marker), naming `name` when given.
TBitmap32 decodeBitmap(const QByteArray& data, const QString& name = QString());
TBitmap32 loadBitmapFile(const QString& fileName);

}  // namespace grave

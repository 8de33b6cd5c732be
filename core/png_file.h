#pragma once

#include <QByteArray>
#include <QString>

class TBitmap32;

namespace grave {

// The smallest faithful PNG, through Qt's writer: a palette PNG when the
// picture is opaque and has at most 256 colours (a page always is), RGB when
// it is opaque, RGBA only when some alpha is not 255. Read back, every pixel
// is as held. Saved safely like every other file.
QByteArray encodePng(const TBitmap32& bitmap);
void savePngFile(const TBitmap32& bitmap, const QString& fileName);

}  // namespace grave

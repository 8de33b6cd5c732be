#pragma once

#include <QByteArray>
#include <QString>

class TBitmap32;

namespace grave {

// The smallest faithful PNG: a palette PNG when the picture is opaque and
// has at most 256 colours (a page always is), with as many bits a pixel as
// its colours need (a page of 16 colours is 4-bit); else through Qt's
// writer, RGB when it is opaque, RGBA only when some alpha is not 255. Read
// back, every pixel is as held. Saved safely like every other file.
QByteArray encodePng(const TBitmap32& bitmap);
void savePngFile(const TBitmap32& bitmap, const QString& fileName);

}  // namespace grave

#pragma once

#include <QByteArray>
#include <QString>

class TBitmap32;

namespace grave {

// PNG with alpha, through Qt's writer; saved safely like every other file.
QByteArray encodePng(const TBitmap32& bitmap);
void savePngFile(const TBitmap32& bitmap, const QString& fileName);

}  // namespace grave

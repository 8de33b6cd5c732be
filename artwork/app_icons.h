#pragma once

#include <QImage>
#include <QString>
#include <array>

namespace grave::demo {

// The sizes a desktop menu, launcher and file manager ask an icon theme for.
constexpr std::array<int, 8> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// Glyphane's icon: a headstone with a bitmap letter and lines of text.
QImage drawGlyphaneIcon(int size);
// Framewick's icon: a film strip whose frame carries a subtitle line.
QImage drawFramewickIcon(int size);

// Writes both icons at every size into `folder` as the hicolor theme lays
// them out: SIZExSIZE/apps/gravemoor-glyphane.png and -framewick.png.
void writeAppIcons(const QString& folder);

}  // namespace grave::demo

#pragma once

#include <QString>

namespace grave::demo {

// Writes the demo bitmap font into `folder`: font.txt and one BMP per
// character (Latin-1 under latin1\, Cyrillic under cyrillic\). Needs a
// QGuiApplication for the outline font.
void writeDemoFont(const QString& folder);

}  // namespace grave::demo

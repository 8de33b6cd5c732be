#pragma once

#include <QByteArray>

namespace grave::demo {

// The whole demo page archive, kPageArchiveSize bytes: 92 pages drawn in
// their own palettes. Throws grave::Error when a page's drawing holds a
// colour its palette lacks.
QByteArray drawDemoArchive();

}  // namespace grave::demo

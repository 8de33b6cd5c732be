#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "bitmap32.h"
#include "page_archive.h"

namespace grave::test {

// Path of a file under tests/data.
QString dataPath(const QString& relative);
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& data);

// A bitmap whose every pixel differs, alpha included, so that any misplaced
// or converted pixel shows.
TBitmap32 patternBitmap(int width, int height);

// Palette entry i of the test archives' pages is the grey i * 8 (entry 0
// black), as the archive's 15-bit colours decode.
TColor32 grey(int i);

// A glyph of `width` x 15 whose pixels cycle through palette entries 1 to 3,
// so every pixel has its own index and a misplaced one shows.
TBitmap32 paletteGlyph(int width, int shift);

// Subtitle strip bytes whose every byte position shows in the pixel it
// lands in.
QByteArray stripBytes(qint64 size);

// The three kinds of CD image a page archive or strip might be confused
// with, as files of `size` bytes (the sheet is as long as it is): raw
// sectors (the sync pattern starting every 2352 bytes), a cooked ISO 9660
// volume (its primary volume descriptor at byte 32,768), and a cue sheet.
enum class DiscKind { Raw, Cooked, Sheet };
QByteArray discImageBytes(DiscKind kind, qint64 size);

// Clears the owner's (and everybody's) write permission, as a user making a
// file read-only would.
void makeReadOnly(const QString& path);

// What a TIM import writes into page `page` of `archive`, through the one
// import (importTimIntoPage): the expected archive of an import test.
void importTimInto(PageArchive& archive, int page, QByteArrayView tim, const QString& fileName);

}  // namespace grave::test

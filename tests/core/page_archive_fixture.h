#pragma once

#include <QByteArray>
#include <QSet>
#include <random>

#include "page_archive.h"
#include "test_fixtures.h"
#include "test_support.h"

namespace grave::test {

// An archive of `size` random bytes whose every page palette holds 16
// different colours (bit 15 set at random, since it makes no colour), so
// that a decoded page encodes back to the same bytes.
inline QByteArray makeArchiveBytes(qint64 size = kPageArchiveSize, unsigned seed = 1) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char(random() & 0xFF);
    for (int page = 0; page < kPageCount && PagePaletteOffset(page) + 32 <= size; ++page) {
        QSet<int> used;
        for (int i = 0; i < 16; ++i) {
            int colour;
            do colour = int(random() & 0x7FFF);
            while (used.contains(colour));
            used.insert(colour);
            const int value = colour | int(random() & 0x8000);
            bytes[PagePaletteOffset(page) + 2 * i] = char(value & 0xFF);
            bytes[PagePaletteOffset(page) + 2 * i + 1] = char(value >> 8);
        }
    }
    return bytes;
}

// Whether byte `offset` of the archive belongs to page `page`'s rows.
inline bool inPageRows(qint64 offset, int page) {
    const qint64 first = PageRowOffset(page, 0);
    const qint64 end = PageRowOffset(page, kPageHeight - 1) + kPageRowBytes;
    return offset >= first && offset < end && (offset - first) % 256 < kPageRowBytes;
}

inline bool inPagePalette(qint64 offset, int page) {
    return offset >= PagePaletteOffset(page) &&
           offset < PagePaletteOffset(page) + kPagePaletteBytes;
}

// A test with a page archive in a folder of its own.
class ArchiveFolderTest : public TempFolderTest {
  public:
    // Writes `bytes` as the folder's ZERAD.PIX (archivePath), and keeps
    // them as `original`.
    void writeArchive(QByteArray bytes) {
        archivePath = path(QStringLiteral("ZERAD.PIX"));
        original = std::move(bytes);
        writeBytes(archivePath, original);
    }

    QString archivePath;
    QByteArray original;
};

}  // namespace grave::test

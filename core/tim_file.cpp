#include "tim_file.h"

#include "error.h"
#include "file_io.h"
#include "page_archive.h"

namespace grave {

const std::array<char, kTimHeaderSize> TimHeaderTemplate = {
    // ID, flags, colour table block length
    0x10, 0, 0, 0, 0x08, 0, 0, 0, 44, 0, 0, 0,
    // colour table x = 0, y = 480, width 16 colours, height 1 row
    0, 0, char(0xE0), 0x01, 16, 0, 1, 0,
    // the page palette goes here
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // image block length 24,588, x = 0, y = 0, width 64 units, height 192 rows
    0x0C, 0x60, 0, 0, 0, 0, 0, 0, 64, 0, char(192), 0};

QByteArray encodeTim(const PageArchive& archive, int page) {
    const QByteArray palette = archive.PaletteBytes(page);
    const QByteArray pixels = archive.PixelBytes(page);
    QByteArray tim;
    tim.reserve(kTimFileSize);
    tim.append(TimHeaderTemplate.data(), kTimHeaderSize);
    tim.replace(kTimPaletteOffset, palette.size(), palette);
    tim.append(pixels);
    return tim;
}

void exportTimFile(const PageArchive& archive, int page, const QString& fileName) {
    writeFileSafely(fileName, encodeTim(archive, page));
}

void importTim(PageArchive& archive, int page, QByteArrayView tim, const QString& fileName) {
    if (tim.size() < kTimPaletteEnd)
        throw Error(QStringLiteral("The TIM file \"%1\" is too short: it holds %2 bytes, "
                                   "but its palette ends at byte %3")
                        .arg(fileName)
                        .arg(tim.size())
                        .arg(kTimPaletteEnd));
    archive.ReplacePaletteBytes(page,
                                tim.sliced(kTimPaletteOffset, kTimPaletteEnd - kTimPaletteOffset));
    if (tim.size() > kTimPixelOffset) archive.ReplacePixelBytes(page, tim.sliced(kTimPixelOffset));
}

void importTimFile(PageArchive& archive, int page, const QString& fileName) {
    const QByteArray tim = readWholeFile(fileName);
    importTim(archive, page, tim, fileName);
}

}  // namespace grave

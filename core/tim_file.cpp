#include "tim_file.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cstring>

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

namespace {

// A file shorter than this holds no whole palette.
void checkTimHoldsPalette(QByteArrayView tim, const QString& fileName) {
    if (tim.size() < kTimPaletteEnd)
        throw Error(QStringLiteral("The TIM file \"%1\" is too short: it holds %2 bytes, "
                                   "but its palette ends at byte %3")
                        .arg(fileName)
                        .arg(tim.size())
                        .arg(kTimPaletteEnd));
}

}  // namespace

void importTimIntoPage(QByteArray& pageBytes, QByteArrayView tim, const QString& fileName) {
    if (pageBytes.size() != kPageBytes)
        throw Error(
            QStringLiteral("A page holds %1 bytes, not %2").arg(kPageBytes).arg(pageBytes.size()));
    checkTimHoldsPalette(tim, fileName);
    std::memcpy(pageBytes.data(), tim.data() + kTimPaletteOffset, kPagePaletteBytes);
    const qsizetype pixels =
        std::min<qsizetype>(std::max<qsizetype>(tim.size() - kTimPixelOffset, 0), kPagePixelBytes);
    if (pixels > 0)
        std::memcpy(pageBytes.data() + kPagePaletteBytes, tim.data() + kTimPixelOffset,
                    size_t(pixels));
}

QString timFormProblems(QByteArrayView tim) {
    const auto u16 = [&tim](qsizetype at) {
        return quint32(quint8(tim[at])) | quint32(quint8(tim[at + 1])) << 8;
    };
    const auto u32 = [&u16](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    QStringList found;
    if (tim.size() >= 4 && u32(0) != 0x10)
        found << QStringLiteral("its ID is 0x%1, not 0x10").arg(u32(0), 0, 16);
    if (tim.size() >= 8 && u32(4) != 8)
        found << QStringLiteral("its flags are %1, not 8").arg(u32(4));
    if (tim.size() >= 20 && (u16(16) != 16 || u16(18) != 1))
        found
            << QStringLiteral("its colour table is %1 x %2, not 16 x 1").arg(u16(16)).arg(u16(18));
    if (tim.size() >= kTimHeaderSize && (u16(60) != 64 || u16(62) != 192))
        found
            << QStringLiteral("its image block is %1 x %2, not 64 x 192").arg(u16(60)).arg(u16(62));
    return found.join(QStringLiteral("; "));
}

QString timFormFinding(const QString& fileName, QByteArrayView tim) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString name = QFileInfo(fileName).fileName();
    // Bytes after the picture are ignored, as other tools may pad the file.
    if (tim.size() < kTimFileSize)
        return QStringLiteral("%1 is not a page TIM: it is %2 %3 long, a page TIM is %4.")
            .arg(name, english.toString(qint64(tim.size())),
                 tim.size() == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
                 english.toString(kTimFileSize));
    if (!timFormProblems(tim).isEmpty())
        return QStringLiteral(
                   "%1 is not a page TIM: its header does not describe a picture of 256 x 192 "
                   "pixels in 16 colours.")
            .arg(name);
    return {};
}

}  // namespace grave

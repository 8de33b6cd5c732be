#include "raw_track.h"

#include <cstring>
#include <vector>

#include "cd_sector.h"
#include "disc_image.h"
#include "error.h"
#include "file_io.h"
#include "iso9660_tree.h"

namespace grave {
namespace {

constexpr std::uint8_t kFormOneData = cd::kSubmodeData;
constexpr std::uint8_t kLastOfFile =
    cd::kSubmodeData | cd::kSubmodeEndOfRecord | cd::kSubmodeEndOfFile;
constexpr std::uint8_t kAudio = cd::kSubmodeRealTime | cd::kSubmodeForm2 | cd::kSubmodeAudio;

struct SectorKind {
    std::uint8_t file = 0, channel = 0, submode = kFormOneData, coding = 0;
};

}  // namespace

QByteArray rawTrackFromCooked(const QString& cookedPath, int mode, const QStringList& form2Paths) {
    const QByteArray cooked = readWholeFile(cookedPath);
    const DiscImage image(cookedPath);
    if (image.isRaw())
        throw Error(QStringLiteral("\"%1\" already holds raw sectors").arg(cookedPath));
    const qint64 count = qint64(cooked.size()) / 2048;
    std::vector<SectorKind> kinds(static_cast<std::size_t>(count));

    // Between the volume descriptors and the first file lie the path tables
    // and the folders, each a record of its own.
    const std::vector<DiscFile> files = readDiscFiles(image);
    qint64 firstFile = count;
    for (const DiscFile& file : files)
        if (file.sectorCount() > 0) firstFile = std::min(firstFile, file.extent);
    for (qint64 s = 16; s < std::min(firstFile, count); ++s) {
        const auto type = std::uint8_t(cooked[qsizetype(s * 2048)]);
        const bool descriptor = std::memcmp(cooked.constData() + s * 2048 + 1, "CD001", 5) == 0;
        kinds[std::size_t(s)].submode =
            descriptor && type != 0xFF ? std::uint8_t(cd::kSubmodeData | cd::kSubmodeEndOfRecord)
                                       : kLastOfFile;
    }
    std::uint8_t fileNumber = 0;
    for (const DiscFile& file : files) {
        if (file.sectorCount() == 0 || file.extent + file.sectorCount() > count) continue;
        bool form2 = false;
        for (const QString& path : form2Paths)
            form2 = form2 || path.compare(file.path, Qt::CaseInsensitive) == 0;
        if (form2) ++fileNumber;
        for (qint64 s = file.extent; s < file.extent + file.sectorCount(); ++s) {
            const bool last = s + 1 == file.extent + file.sectorCount();
            SectorKind& kind = kinds[std::size_t(s)];
            if (form2)
                kind = {fileNumber, 1,
                        std::uint8_t(kAudio |
                                     (last ? cd::kSubmodeEndOfFile | cd::kSubmodeEndOfRecord : 0)),
                        0x01};
            else
                kind.submode = last ? kLastOfFile : kFormOneData;
        }
    }

    QByteArray raw(qsizetype(count * cd::kRawSectorSize), '\0');
    for (qint64 s = 0; s < count; ++s) {
        auto* sector = reinterpret_cast<std::uint8_t*>(raw.data() + s * cd::kRawSectorSize);
        const char* user = cooked.constData() + s * 2048;
        cd::writeSyncAndHeader(sector, long(s), mode);
        if (mode == 1) {
            std::memcpy(sector + cd::kMode1DataOffset, user, 2048);
            cd::encodeMode1(sector);
            continue;
        }
        const SectorKind& kind = kinds[std::size_t(s)];
        const std::uint8_t subheader[4] = {kind.file, kind.channel, kind.submode, kind.coding};
        std::memcpy(sector + cd::kSubheaderOffset, subheader, 4);
        std::memcpy(sector + cd::kSubheaderOffset + 4, subheader, 4);
        std::memcpy(sector + cd::kMode2DataOffset, user, 2048);
        if (kind.submode & cd::kSubmodeForm2)
            cd::encodeMode2Form2(sector);
        else
            cd::encodeMode2Form1(sector);
    }
    return raw;
}

QByteArray cueSheetFor(const QString& binName, int mode) {
    return QStringLiteral("FILE \"%1\" BINARY\n  TRACK 01 MODE%2/2352\n    INDEX 01 00:00:00\n")
        .arg(binName)
        .arg(mode)
        .toUtf8();
}

}  // namespace grave

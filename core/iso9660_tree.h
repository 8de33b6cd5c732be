#pragma once

#include <QString>
#include <vector>

namespace grave {

class DiscImage;

// A file of an ISO 9660 volume, and where its directory record lies.
struct DiscFile {
    QString path;             // as recorded, without the version: "DATA/SUB/MOVIE01.RGB"
    qint64 extent = 0;        // first sector
    qint64 size = 0;          // bytes, from the record
    qint64 recordSector = 0;  // the directory sector holding the record
    int recordOffset = 0;     // where the record starts in that sector's user data
    bool form2 = false;       // stored in Mode 2 Form 2 sectors (video, XA audio)

    // The sectors the file holds: ceil(size / 2048).
    qint64 sectorCount() const { return (size + 2047) / 2048; }
};

// Every file of the volume, depth first in directory order. A file is Form 2
// when its record's XA attributes say so or when its first sector is a Form 2
// sector. Throws grave::Error for a directory that cannot be read.
std::vector<DiscFile> readDiscFiles(const DiscImage& image);

// The file at `path`, compared without case, with or without ";1", folders
// separated by "/"; throws grave::Error naming the path when there is none.
DiscFile findDiscFile(const DiscImage& image, const QString& path);

// `path` for a terminal or a message: control characters (and the backslash)
// as \xHH, since a record's name may hold any byte.
QString printablePath(const QString& path);

// The offsets of the size field in a directory record: little-endian, then big-endian.
inline constexpr int kRecordSizeOffset = 10;

}  // namespace grave

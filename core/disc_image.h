#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace grave {

// The data track of a CD image, read sector by sector, never whole: a `.cue`
// sheet (its first data track: MODE1/2048, MODE1/2352 or MODE2/2352), or a
// track file recognised by its content, raw 2352-byte sectors (the sync
// pattern at its start) or cooked 2048-byte sectors (an ISO 9660 volume
// descriptor at sector 16). Opening checks that the track holds every
// sector its primary volume descriptor says the volume has. Throws
// grave::Error with a message naming what is wrong.
class DiscImage {
  public:
    explicit DiscImage(const QString& path);
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    // As given; for a sheet, the file of its data track.
    const QString& path() const { return path_; }
    const QString& trackPath() const { return trackPath_; }
    // Every file the image is made of: the sheet and each file it names
    // (audio tracks' too, found beside the sheet), or the track file alone.
    // What a command that writes must never write over.
    QStringList inputFiles() const;
    bool isRaw() const { return sectorSize_ == 2352; }
    // 1 or 2 for raw sectors; 0 for cooked ones.
    int mode() const { return mode_; }
    int sectorSize() const { return sectorSize_; }
    // Where the user data starts in a sector as stored.
    int dataOffset() const { return dataOffset_; }
    // Where the track's first sector lies in its file.
    qint64 trackOffset() const { return trackOffset_; }
    qint64 fileSize() const { return fileSize_; }
    // The whole sectors the track file holds, and the sectors the volume says it has.
    qint64 sectorCount() const { return sectorCount_; }
    qint64 volumeSectors() const { return volumeSectors_; }
    // The open track file, for copying it.
    int fd() const { return fd_; }

    // Reads sectors `first` to `first + count - 1` as stored (count *
    // sectorSize() bytes); a raw sector must have the sync pattern, its own
    // address and the track's mode. Throws naming the sector when not.
    void readSectors(qint64 first, qint64 count, std::uint8_t* to) const;
    // The same checks on one raw sector already read.
    void checkSector(qint64 sector, const std::uint8_t* bytes) const;
    // Whether a Mode 2 sector as stored is Form 2 (never for other sectors).
    bool isForm2(const std::uint8_t* bytes) const;

  private:
    // cueMode and cueSectorSize are 0 for a track file recognised by its content.
    void openTrack(const QString& path, int cueMode, int cueSectorSize, qint64 offsetFrames);
    void openSheet(const QString& path);

    QString path_, trackPath_;
    QStringList sheetFiles_;
    int fd_ = -1;
    int mode_ = 0, sectorSize_ = 2048, dataOffset_ = 0;
    qint64 trackOffset_ = 0, fileSize_ = 0, sectorCount_ = 0, volumeSectors_ = 0;
    // The address the headers give the track's first sector.
    long firstAddress_ = 0;
};

}  // namespace grave

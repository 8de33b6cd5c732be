#pragma once

#include <QByteArray>
#include <QString>

namespace grave {

// What players compare their dump against.
struct FileDigest {
    qint64 size = 0;
    quint32 crc32 = 0;
    QByteArray md5, sha1;  // raw bytes
};

// Reads the file once, a piece at a time. Throws grave::Error.
FileDigest digestFile(const QString& path);

// Makes `patch`, an xdelta3 (VCDIFF) delta from `original` to `patched`
// without secondary compression, with the xdelta3 program (`xdelta3`, or
// the one `program` names), writes it safely once decoding it again against
// `original` gave `patched` byte for byte, and returns the digests of
// `original` and `patched`. Both must open as CD images (DiscImage: a cue
// sheet, raw or cooked sectors) of the same sector size; for a sheet the
// patch is made between the files of the data tracks. Throws grave::Error,
// with nothing written, when either is no image or the two differ in sector
// size, when they are the same bytes ("nothing to patch"), when the program
// is missing or fails, when the check fails, or when `patch` is one of the
// images' files.
struct PatchResult {
    QString originalFile, patchedFile;  // the files patched: a sheet's data track file
    FileDigest original, patched;
    qint64 patchSize = 0;
};
PatchResult makeDiscPatch(const QString& originalImage, const QString& patchedImage,
                          const QString& patch, const QString& program = QStringLiteral("xdelta3"));

}  // namespace grave

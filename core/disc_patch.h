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
// `original` and `patched`. Throws grave::Error, with nothing written, when
// the program is missing or fails, when the check fails, or when `patch` is
// one of the two images.
struct PatchResult {
    FileDigest original, patched;
    qint64 patchSize = 0;
};
PatchResult makeDiscPatch(const QString& original, const QString& patched, const QString& patch,
                          const QString& program = QStringLiteral("xdelta3"));

}  // namespace grave

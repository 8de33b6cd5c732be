#pragma once

#include <QByteArray>
#include <QStringList>

namespace grave {

// Turns a cooked ISO 9660 image (2048-byte sectors) into a data track of
// raw 2352-byte sectors, as a disc holds them, with their sync, headers and
// EDC/ECC. Mode 1, or Mode 2 the way a PlayStation disc is mastered: Form 1
// data sectors whose subheader marks the end of each file (end of record and
// of file on its last sector), the volume descriptors and the folders; and
// the files named in `form2Paths` (ISO 9660 paths) in Form 2 sectors (real
// time audio), their 2048 bytes a sector followed by zeros. Throws
// grave::Error for a cooked image it cannot read.
QByteArray rawTrackFromCooked(const QString& cookedPath, int mode,
                              const QStringList& form2Paths = {});

// The cue sheet of a one-track image whose data track is `binName`.
QByteArray cueSheetFor(const QString& binName, int mode);

}  // namespace grave

#pragma once

// A raw Mode 2 image of about 128 MiB, made once for the whole run and shared
// by the benchmarks on a large image: a filler file, then the demo archive.
// Not a whole 700 MB disc, to keep the run short on a shared machine.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include "bench_support.h"
#include "file_io.h"
#include "raw_track.h"

namespace grave::bench {

inline const QString kDemoArchive = QStringLiteral(GRAVE_BENCH_DEMO_DIR "/ZERAD.PIX");

struct LargeDisc {
    static constexpr qint64 kFillerBytes = qint64(126) << 20;
    QString image, edited, problem;

    LargeDisc() {
        const QString root = scratchPath(QStringLiteral("large-disc"));
        QDir().mkpath(root);
        {
            QFile filler(root + QStringLiteral("/FILLER.DAT"));
            filler.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, '\0');
            for (qint64 i = 0; i < kFillerBytes >> 20; ++i) {
                block.fill(char(i));
                filler.write(block);
            }
        }
        QFile::copy(kDemoArchive, root + QStringLiteral("/ZERAD.PIX"));
        const QString iso = scratchPath(QStringLiteral("large.iso"));
        QProcess mkisofs;
        mkisofs.start(QStringLiteral("genisoimage"),
                      {QStringLiteral("-quiet"), QStringLiteral("-o"), iso, root});
        if (!mkisofs.waitForFinished(120000) || mkisofs.exitCode() != 0) {
            problem = QStringLiteral("genisoimage failed: ") + mkisofs.readAllStandardError();
            return;
        }
        image = scratchPath(QStringLiteral("large.bin"));
        writeFileSafely(image, rawTrackFromCooked(iso, 2));
        QFile::remove(iso);
        QDir(root).removeRecursively();
        // The edit a translator makes: the same archive with its middle changed.
        QByteArray archive = readWholeFile(kDemoArchive);
        for (qsizetype i = archive.size() / 3; i < archive.size() / 2; ++i)
            archive[i] = char(~archive[i]);
        edited = scratchPath(QStringLiteral("edited.pix"));
        writeFileSafely(edited, archive);
    }
};

// The large image, made on first use; a benchmark that needs it is skipped
// when it could not be made.
inline const LargeDisc& largeDisc(benchmark::State& state) {
    static const LargeDisc disc;
    if (!disc.problem.isEmpty()) state.SkipWithError(disc.problem.toStdString().c_str());
    return disc;
}

}  // namespace grave::bench

// The archive inside a CD image against the same archive extracted, with the
// core calls the programs make, in-process:
// - a page write into the image in place (journalled, synced, a backup
//   kept), as Glyphane's ">" and `gravetool page import` make it, beside the
//   same page write into a plain ZERAD.PIX (backup kept, written safely);
// - opening the image's archive (the image recognised, a journal looked
//   for, ZERAD.PIX found and read through its sectors) beside opening the
//   extracted archive plus what `gravetool disc list` reads.
// Argument 0 is the demo disc (GRAVEMOOR.cue), 1 the large raw image.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "bench_support.h"
#include "disc_image.h"
#include "error.h"
#include "iso9660_tree.h"
#include "large_disc.h"
#include "page_archive_file.h"

namespace {

using grave::bench::scratchPath;

// A copy of an image and of its archive extracted, in a folder of their own:
// the benchmarks write them.
struct Workspace {
    QString image, plain, problem;
};

Workspace makeWorkspace(benchmark::State& state) {
    const bool large = state.range(0) == 1;
    Workspace w;
    const QString folder =
        scratchPath(large ? QStringLiteral("image-large") : QStringLiteral("image-demo"));
    w.plain = folder + QStringLiteral("/ZERAD.PIX");
    if (large) {
        const grave::bench::LargeDisc& disc = grave::bench::largeDisc(state);
        if (disc.image.isEmpty()) return {{}, {}, disc.problem};
        w.image = folder + QStringLiteral("/LARGE.bin");
        if (!QFile::exists(w.image)) {
            QDir().mkpath(folder);
            QFile::copy(disc.image, w.image);
        }
    } else {
        w.image = folder + QStringLiteral("/GRAVEMOOR.cue");
        if (!QFile::exists(w.image)) {
            QDir().mkpath(folder);
            for (const char* name : {"GRAVEMOOR.cue", "GRAVEMOOR.bin"})
                QFile::copy(QStringLiteral(GRAVE_BENCH_DEMO_DIR "/") + QString::fromLatin1(name),
                            folder + u'/' + QString::fromLatin1(name));
        }
    }
    if (!QFile::exists(w.plain)) QFile::copy(grave::bench::kDemoArchive, w.plain);
    if (!QFile::exists(w.image) || !QFile::exists(w.plain))
        w.problem = QStringLiteral("cannot copy the images into ") + folder;
    return w;
}

// One page write as every writer of the archive makes it (PageArchiveFile::
// Write), each iteration with a state of page 5 not written before, so that
// each keeps a new backup, as a translator's next edit does.
void writePages(benchmark::State& state, const QString& path) {
    grave::PageArchiveFile file;
    try {
        file.Open(path);
    } catch (const grave::Error& e) {
        state.SkipWithError(e.message().toStdString().c_str());
        return;
    }
    QDir(file.BackupFolder()).removeRecursively();
    grave::PageChange change{5, file.Known(5)};
    // Across runs too: the benchmark is run more than once on the same file.
    static quint32 n = 0;
    for (auto _ : state) {
        ++n;
        std::memcpy(change.bytes.data() + grave::kPagePaletteBytes, &n, sizeof n);
        const grave::PageWriteResult result = file.Write({change}, {});
        if (!result.written() || result.newBackups != 1) {
            state.SkipWithError("a page write did not write, or kept no backup");
            break;
        }
    }
    QDir(file.BackupFolder()).removeRecursively();
}

void BM_ImagePageWrite(benchmark::State& state) {
    const Workspace w = makeWorkspace(state);
    if (!w.problem.isEmpty()) return state.SkipWithError(w.problem.toStdString().c_str());
    writePages(state, w.image);
}

// The baseline: the same write into the extracted archive.
void BM_PlainPageWrite(benchmark::State& state) {
    const Workspace w = makeWorkspace(state);
    if (!w.problem.isEmpty()) return state.SkipWithError(w.problem.toStdString().c_str());
    writePages(state, w.plain);
}

void BM_ImageArchiveOpen(benchmark::State& state) {
    const Workspace w = makeWorkspace(state);
    if (!w.problem.isEmpty()) return state.SkipWithError(w.problem.toStdString().c_str());
    for (auto _ : state) {
        grave::PageArchiveFile file;
        file.Open(w.image);
        benchmark::DoNotOptimize(file.Archive().Bytes().constData());
    }
}

// The baseline: the extracted archive opened, and the image's tree read as
// `gravetool disc list` reads it.
void BM_PlainArchiveOpenAndList(benchmark::State& state) {
    const Workspace w = makeWorkspace(state);
    if (!w.problem.isEmpty()) return state.SkipWithError(w.problem.toStdString().c_str());
    for (auto _ : state) {
        grave::PageArchiveFile file;
        file.Open(w.plain);
        benchmark::DoNotOptimize(file.Archive().Bytes().constData());
        const grave::DiscImage image(w.image);
        benchmark::DoNotOptimize(grave::readDiscFiles(image).size());
    }
}

BENCHMARK(BM_ImagePageWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPageWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageArchiveOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainArchiveOpenAndList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

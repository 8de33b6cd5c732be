// gravetool disc as users run it, whole process, on a large image: the
// insert of the demo ZERAD.PIX beside a plain `cp` of the same image (and
// beside `cp` followed by `sync` of the copy, since the insert's safe
// writer puts its file on disk before it names it), and the extract of
// ZERAD.PIX beside reading its sectors alone. The image is 128 MiB, not a
// whole 700 MB disc, to keep the run short on a shared machine: the insert
// and the copy both grow with the image alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <vector>

#include "bench_support.h"
#include "disc_image.h"
#include "file_io.h"
#include "iso9660_tree.h"
#include "large_disc.h"

namespace {

using grave::bench::largeDisc;
using grave::bench::LargeDisc;
using grave::bench::scratchPath;

const QString kTool = QStringLiteral(GRAVE_TOOL_PATH);
void runEach(benchmark::State& state, const QString& program, const QStringList& args) {
    for (auto _ : state) {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(
                (program + QStringLiteral(" failed: ") + process.readAllStandardError())
                    .toStdString()
                    .c_str());
            return;
        }
    }
}

void BM_DiscInsertLargeImage(benchmark::State& state) {
    const LargeDisc& d = largeDisc(state);
    if (d.image.isEmpty()) return;
    runEach(state, kTool,
            {"disc", "insert", d.image, "ZERAD.PIX", d.edited, "-o",
             scratchPath(QStringLiteral("inserted.bin"))});
    state.counters["image_bytes"] = double(QFileInfo(d.image).size());
}

// The baseline of the insert: cp of the same image.
void BM_CopyLargeImage(benchmark::State& state) {
    const LargeDisc& d = largeDisc(state);
    if (d.image.isEmpty()) return;
    runEach(state, QStringLiteral("cp"), {d.image, scratchPath(QStringLiteral("copied.bin"))});
}

// cp, then the copy synced to disk, as the safe writer does.
void BM_CopyLargeImageAndSync(benchmark::State& state) {
    const LargeDisc& d = largeDisc(state);
    if (d.image.isEmpty()) return;
    const QString copy = scratchPath(QStringLiteral("copied.bin"));
    runEach(
        state, QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), d.image, copy});
}

void BM_DiscExtractFromLargeImage(benchmark::State& state) {
    const LargeDisc& d = largeDisc(state);
    if (d.image.isEmpty()) return;
    runEach(state, kTool,
            {"disc", "extract", d.image, "ZERAD.PIX", scratchPath(QStringLiteral("out.pix"))});
}

// The baseline of the extract: reading the archive's raw sectors alone, in
// one process of the same program (gravetool's --version starts it the same
// way), plus the sectors read here.
void BM_ReadArchiveSectors(benchmark::State& state) {
    const LargeDisc& d = largeDisc(state);
    if (d.image.isEmpty()) return;
    const grave::DiscImage image(d.image);
    const grave::DiscFile file = grave::findDiscFile(image, QStringLiteral("ZERAD.PIX"));
    std::vector<char> sectors(std::size_t(file.sectorCount() * 2352));
    for (auto _ : state) {
        QProcess process;
        process.start(kTool, {QStringLiteral("--version")});
        process.waitForFinished();
        const int fd = ::open(QFile::encodeName(d.image).constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = ::pread(fd, sectors.data(), sectors.size(), file.extent * 2352);
        ::close(fd);
        benchmark::DoNotOptimize(n);
    }
    state.counters["file_bytes"] = double(file.size);
}

BENCHMARK(BM_DiscInsertLargeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyLargeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyLargeImageAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiscExtractFromLargeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadArchiveSectors)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

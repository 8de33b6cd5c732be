// A 1000-row subtitle strip: open and export to BMP, and the import back,
// each beside a plain read and write of the same bytes.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "bitmap32.h"
#include "bmp_file.h"
#include "subtitle_strip.h"

namespace {

using grave::bench::scratchPath;

constexpr int kRows = 1000;

// Adding i / 960 steps the pattern by one every 960 bytes; without it the bytes would repeat every
// 256. Byte 0 is 0, and byte 960 is (29760 + 1) & 0xFF = 65.
QByteArray stripBytes() {
    QByteArray bytes(qsizetype(grave::kSubsRowBytes * kRows), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31 + i / 960) & 0xFF);
    return bytes;
}

// Both contents describe one picture, so a benchmark and its baseline move the same data.
struct Files {
    QString strip, bmp;
    QByteArray stripContent, bmpContent;
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count; the static builds the contents once for all those calls.
const Files& files() {
    static const Files f = [] {
        Files f{scratchPath(QStringLiteral("bench.RGB")),
                scratchPath(QStringLiteral("bench.bmp")),
                stripBytes(),
                {}};
        // The BMP is made by decoding the strip's own bytes, so bmpContent has to be filled after
        // stripContent.
        TBitmap32 bitmap;
        grave::decodeSubs(f.stripContent, bitmap);
        f.bmpContent = grave::encodeBmp(bitmap);
        return f;
    }();
    return f;
}

// Used only before the timed loops, so allocating the buffer on each call costs the results
// nothing.
void putFile(const QString& path, const QByteArray& bytes) {
    QByteArray copy(bytes.size(), '\0');
    grave::bench::plainWrite(path, bytes, copy);
}

// OpenSubs then Export BMP.
void BM_StripOpenExport(benchmark::State& state) {
    const Files& f = files();
    const QString strip = scratchPath(QStringLiteral("open.RGB"));
    const QString bmp = scratchPath(QStringLiteral("export.bmp"));
    putFile(strip, f.stripContent);
    TBitmap32 shown;
    for (auto _ : state) {
        grave::loadSubsFile(strip, shown);
        shown.SaveToFile(bmp);
    }
    // One pass counts the strip read and the BMP written.
    state.SetBytesProcessed(state.iterations() * (f.stripContent.size() + f.bmpContent.size()));
}

// The same bytes read and written with no conversion and no safety net.
void BM_StripOpenExportBaseline(benchmark::State& state) {
    const Files& f = files();
    const QString strip = scratchPath(QStringLiteral("open-raw.RGB"));
    const QString bmp = scratchPath(QStringLiteral("export-raw.bmp"));
    // Allocated outside the loop, to keep the allocation out of the baseline's time.
    QByteArray copy(f.bmpContent.size(), '\0');
    putFile(strip, f.stripContent);
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from treating the read's result as unused.
        benchmark::DoNotOptimize(grave::bench::plainRead(strip).constData());
        grave::bench::plainWrite(bmp, f.bmpContent, copy);
    }
    state.SetBytesProcessed(state.iterations() * (f.stripContent.size() + f.bmpContent.size()));
}

// Import BMP: read the picture, write the strip, read the strip back.
void BM_StripImport(benchmark::State& state) {
    const Files& f = files();
    const QString bmp = scratchPath(QStringLiteral("import.bmp"));
    const QString strip = scratchPath(QStringLiteral("import.RGB"));
    putFile(bmp, f.bmpContent);
    TBitmap32 picture, shown;
    for (auto _ : state) {
        picture.LoadFromFile(bmp);
        // The save has to come before the load, which reads back the strip this same pass wrote.
        grave::saveSubsFile(picture, strip);
        grave::loadSubsFile(strip, shown);
    }
    // The strip counts twice, once written and once read back.
    state.SetBytesProcessed(state.iterations() * (f.bmpContent.size() + 2 * f.stripContent.size()));
}

void BM_StripImportBaseline(benchmark::State& state) {
    const Files& f = files();
    const QString bmp = scratchPath(QStringLiteral("import-raw.bmp"));
    const QString strip = scratchPath(QStringLiteral("import-raw.RGB"));
    QByteArray copy(f.stripContent.size(), '\0');
    putFile(bmp, f.bmpContent);
    for (auto _ : state) {
        benchmark::DoNotOptimize(grave::bench::plainRead(bmp).constData());
        // The strip's bytes are ready beforehand, so the BMP just read is not converted.
        grave::bench::plainWrite(strip, f.stripContent, copy);
        benchmark::DoNotOptimize(grave::bench::plainRead(strip).constData());
    }
    state.SetBytesProcessed(state.iterations() * (f.bmpContent.size() + 2 * f.stripContent.size()));
}

// Without UseRealTime, the iteration count and the bytes per second follow CPU time, which leaves
// out waits for the disk.
BENCHMARK(BM_StripOpenExport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripOpenExportBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripImport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripImportBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

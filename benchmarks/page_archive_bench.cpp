// Page decode and encode beside a memcpy of the bytes each one produces (and,
// for the encoder, of the colours it reads), the safe archive save beside a
// plain write of the same bytes, and a locked, merged, backed-up page write
// beside the safe save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstring>
#include <random>

#include "bench_support.h"
#include "bitmap32.h"
#include "file_io.h"
#include "page_archive.h"
#include "page_archive_file.h"

namespace {

using namespace grave;

PageArchive randomArchive() {
    std::mt19937 random(1);
    QByteArray bytes(kPageArchiveSize, Qt::Uninitialized);
    for (auto& c : bytes) c = char(random());
    return PageArchive::FromBytes(bytes);
}

// The page's own picture, as the editor's ">" hands it over.
TBitmap32 pageImage(const PageArchive& archive, int page) {
    PagePalette palette;
    TBitmap32 image;
    archive.DecodePage(page, palette, image);
    return image;
}

void BM_PageDecode(benchmark::State& state) {
    const PageArchive archive = randomArchive();
    PagePalette palette;
    TBitmap32 image;
    for (auto _ : state) {
        archive.DecodePage(5, palette, image);
        benchmark::DoNotOptimize(image.Bits());
    }
    state.SetBytesProcessed(state.iterations() * kPagePixelCount * 4);
}

// Decode's output: 49,152 colours of 4 bytes.
void BM_MemcpyDecodeOutput(benchmark::State& state) {
    std::vector<TColor32> source(kPagePixelCount, 0xFF102030), target(kPagePixelCount);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPagePixelCount * 4);
}

void BM_PageEncode(benchmark::State& state) {
    PageArchive archive = randomArchive();
    const TBitmap32 image = pageImage(archive, 5);
    const PagePalette palette = archive.Palette(5);
    for (auto _ : state) benchmark::DoNotOptimize(archive.EncodePage(image, 5, palette));
    state.SetBytesProcessed(state.iterations() * kPagePixelBytes);
}

// A rendered page with colours the palette does not hold, which take the
// plain scan.
void BM_PageEncodeForeignColours(benchmark::State& state) {
    PageArchive archive = randomArchive();
    TBitmap32 image = pageImage(archive, 5);
    for (std::size_t i = 0; i < image.PixelCount(); i += 2) image.Bits()[i] |= 0x00010101;
    const PagePalette palette = archive.Palette(5);
    for (auto _ : state) benchmark::DoNotOptimize(archive.EncodePage(image, 5, palette));
    state.SetBytesProcessed(state.iterations() * kPagePixelBytes);
}

// Encode's output: 24,576 pixel bytes.
void BM_MemcpyEncodeOutput(benchmark::State& state) {
    QByteArray source(kPagePixelBytes, 'x'), target(kPagePixelBytes, '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), std::size_t(kPagePixelBytes));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPagePixelBytes);
}

// Encode's input: 49,152 colours of 4 bytes, as read by the encoder.
void BM_MemcpyEncodeInput(benchmark::State& state) {
    BM_MemcpyDecodeOutput(state);
}

void BM_ArchiveSave(benchmark::State& state) {
    const PageArchive archive = randomArchive();
    const QString path = grave::bench::scratchPath(QStringLiteral("ZERAD.PIX"));
    for (auto _ : state) archive.Save(path);
    state.SetBytesProcessed(state.iterations() * kPageArchiveSize);
}

// One page write as every writer of the archive makes it, beside
// BM_ArchiveSave: the lock taken, the file read again, the page merged into
// it, what the page held kept as a new backup TIM (written safely), the
// archive written safely, the lock let go. Each iteration writes a state of
// the page not written before, so each one keeps a backup.
void BM_ArchivePageWrite(benchmark::State& state) {
    const QString path = grave::bench::scratchPath(QStringLiteral("LOCKED.PIX"));
    QDir(path + QStringLiteral(".backup")).removeRecursively();
    randomArchive().Save(path);
    PageArchiveFile file;
    file.Open(path);
    PageChange change{5, file.Known(5)};
    quint32 n = 0;
    for (auto _ : state) {
        ++n;
        std::memcpy(change.bytes.data() + kPagePaletteBytes, &n, sizeof n);
        const PageWriteResult result = file.Write({change}, {});
        if (!result.written() || result.newBackups != 1) {
            state.SkipWithError("a page write did not write, or kept no backup");
            break;
        }
    }
    QDir(path + QStringLiteral(".backup")).removeRecursively();
    state.SetBytesProcessed(state.iterations() * kPageArchiveSize);
}

void BM_ArchivePlainWrite(benchmark::State& state) {
    const PageArchive archive = randomArchive();
    QByteArray copy(archive.Bytes().size(), '\0');
    const QString path = grave::bench::scratchPath(QStringLiteral("plain.pix"));
    for (auto _ : state) grave::bench::plainWrite(path, archive.Bytes(), copy);
    state.SetBytesProcessed(state.iterations() * kPageArchiveSize);
}

// The plain write once more, flushed to the disk as the safe save does before
// it replaces the file: shows how much of the save is the flush.
void BM_ArchivePlainWriteSynced(benchmark::State& state) {
    const PageArchive archive = randomArchive();
    const QString path = grave::bench::scratchPath(QStringLiteral("synced.pix"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(archive.Bytes());
        file.flush();
        ::fdatasync(file.handle());
    }
    state.SetBytesProcessed(state.iterations() * kPageArchiveSize);
}

BENCHMARK(BM_PageDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyDecodeOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageEncodeForeignColours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyEncodeOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyEncodeInput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchivePageWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchivePlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchivePlainWriteSynced)->Unit(benchmark::kMicrosecond);

}  // namespace

// BMP write and read, each beside Qt's own BMP writer and reader on the same
// picture and beside a plain copy-and-write of the same bytes.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <cstring>

#include "bench_support.h"
#include "bitmap32.h"
#include "bmp_file.h"

namespace {

using grave::bench::scratchPath;

// Each channel keeps only the low byte of its value, so the pattern repeats every 256 pixels: at x
// = 300, y = 10 the three are 44, 10 and 38. The same size gives the same picture, which keeps the
// benchmarks comparable.
TBitmap32 picture(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    return b;
}

// The picture is built before the loop, so only the saving is timed; each round replaces the same
// file.
void BM_BmpWrite(benchmark::State& state) {
    const TBitmap32 b = picture(int(state.range(0)), int(state.range(1)));
    const QString path = scratchPath(QStringLiteral("ours.bmp"));
    for (auto _ : state) b.SaveToFile(path);
    // The library wants the total for the whole run, hence the product with the iterations. At 256
    // x 192 one round counts 134 + 4 * 49152 = 196742 bytes.
    state.SetBytesProcessed(state.iterations() * (134 + 4 * qint64(b.PixelCount())));
}

void BM_QImageBmpWrite(benchmark::State& state) {
    const TBitmap32 b = picture(int(state.range(0)), int(state.range(1)));
    const QImage image = b.ImageView().copy();
    const QString path = scratchPath(QStringLiteral("qt.bmp"));
    for (auto _ : state) benchmark::DoNotOptimize(image.save(path, "BMP"));
}

void BM_PlainWrite(benchmark::State& state) {
    const QByteArray bytes = grave::encodeBmp(picture(int(state.range(0)), int(state.range(1))));
    // plainWrite copies into this array without resizing it, so it must already be as long as the
    // source.
    QByteArray copy(bytes.size(), '\0');
    const QString path = scratchPath(QStringLiteral("plain.bmp"));
    for (auto _ : state) grave::bench::plainWrite(path, bytes, copy);
}

// The codecs alone, into memory: what remains when the disk is taken away.
void BM_BmpEncode(benchmark::State& state) {
    const TBitmap32 b = picture(int(state.range(0)), int(state.range(1)));
    // The encoded array is a temporary, so each round also pays for allocating and freeing it.
    for (auto _ : state) benchmark::DoNotOptimize(grave::encodeBmp(b).constData());
}

void BM_QImageBmpEncode(benchmark::State& state) {
    // The bitmap is a temporary that ends with this statement; copy() gives the image pixels of
    // its own to outlive it.
    const QImage image = picture(int(state.range(0)), int(state.range(1))).ImageView().copy();
    for (auto _ : state) {
        // A new array each round makes Qt pay for growing its output every time. It is declared
        // before the buffer that writes into it, so it is destroyed after it.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        benchmark::DoNotOptimize(bytes.constData());
    }
}

// The destination is allocated once, outside the loop, which leaves the bare copy of the encoded
// bytes as the figure.
void BM_MemcpyBaseline(benchmark::State& state) {
    const QByteArray bytes = grave::encodeBmp(picture(int(state.range(0)), int(state.range(1))));
    QByteArray copy(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.constData(), std::size_t(bytes.size()));
        benchmark::DoNotOptimize(copy.constData());
    }
}

// The read benchmarks share one file name, but each writes its own picture there first, so neither
// the order of the runs nor a filter on them matters.
void BM_BmpRead(benchmark::State& state) {
    const QString path = scratchPath(QStringLiteral("read-ours.bmp"));
    picture(int(state.range(0)), int(state.range(1))).SaveToFile(path);
    // One bitmap serves all rounds, whereas the Qt counterpart constructs a new image each time.
    TBitmap32 b;
    for (auto _ : state) {
        b.LoadFromFile(path);
        benchmark::DoNotOptimize(b.Bits());
    }
}

void BM_QImageBmpRead(benchmark::State& state) {
    const QString path = scratchPath(QStringLiteral("read-ours.bmp"));
    picture(int(state.range(0)), int(state.range(1))).SaveToFile(path);
    for (auto _ : state) {
        QImage image(path, "BMP");
        // constBits() reads the pointer without the detach that bits() may cause.
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PlainRead(benchmark::State& state) {
    const QString path = scratchPath(QStringLiteral("read-ours.bmp"));
    picture(int(state.range(0)), int(state.range(1))).SaveToFile(path);
    for (auto _ : state) benchmark::DoNotOptimize(grave::bench::plainRead(path).constData());
}

// Expands to the tail of a call chain, so it must follow an arrow. Each pair is width then height,
// read back as range(0) and range(1), and gives every benchmark two runs.
#define BMP_SIZES Args({256, 192})->Args({320, 1000})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_BmpWrite)->BMP_SIZES;
BENCHMARK(BM_QImageBmpWrite)->BMP_SIZES;
BENCHMARK(BM_PlainWrite)->BMP_SIZES;
BENCHMARK(BM_BmpEncode)->BMP_SIZES;
BENCHMARK(BM_QImageBmpEncode)->BMP_SIZES;
BENCHMARK(BM_MemcpyBaseline)->BMP_SIZES;
BENCHMARK(BM_BmpRead)->BMP_SIZES;
BENCHMARK(BM_QImageBmpRead)->BMP_SIZES;
BENCHMARK(BM_PlainRead)->BMP_SIZES;

}  // namespace

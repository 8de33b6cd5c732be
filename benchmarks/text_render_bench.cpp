// The keystroke path (rendering 12 full lines) beside a baseline that only
// clears and copies the same buffers, and the text file's save and load
// beside a plain write and read of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QFile>

#include "bench_support.h"
#include "bitmap_font.h"
#include "file_io.h"
#include "page_renderer.h"
#include "page_text_store.h"

namespace {

using grave::bench::scratchPath;

// 96 printable characters, 6 to 9 pixels wide, in the table's order.
const grave::BitmapFont& benchFont() {
    static const grave::BitmapFont font = [] {
        QStringList table;
        std::vector<TBitmap32> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c) {
            table.append(QString(QChar(c)) + QStringLiteral(" = g.bmp"));
            TBitmap32 g(6 + c % 4, 15);
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < g.Width(); ++x)
                    g.SetPixel(x, y, (x + y + c) % 3 ? clBlack32 : Color32(0xF8, 0xF8, 0xF8));
            glyphs.push_back(g);
        }
        return grave::BitmapFont(TQXPrefs(table), std::move(glyphs));
    }();
    return font;
}

// Twelve lines that fill the text area's width, some centred or right-aligned.
QStringList fullLines() {
    QStringList lines;
    for (int i = 0; i < 12; ++i) {
        QString line = i % 3 == 1 ? QStringLiteral("*") : i % 3 == 2 ? QStringLiteral("+") : "";
        line += QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(i);
        lines.append(line.left(line.size() < 32 ? line.size() : 32));
    }
    return lines;
}

void BM_RenderTwelveLines(benchmark::State& state) {
    const QStringList lines = fullLines();
    TBitmap32 page(256, 192), preview(512, 384);
    page.Clear();
    for (auto _ : state) {
        grave::renderPageText(lines, benchFont(), page, &preview);
        benchmark::DoNotOptimize(preview.Bits());
    }
}

// The same buffers cleared and copied once each, with no text.
void BM_RenderBaselineClearAndCopy(benchmark::State& state) {
    TBitmap32 page(256, 192), preview(512, 384);
    page.Clear();
    for (auto _ : state) {
        TBitmap32 textArea(224, 192);
        textArea.Clear();
        TBitmap32 line(224, 15);
        for (int i = 0; i < 12; ++i) {
            line.Clear();
            line.DrawTo(textArea, 0, 16 * i);
        }
        textArea.DrawTo(page, 16, 1);
        page.DrawTo(preview, preview.BoundsRect(), page.BoundsRect());
        benchmark::DoNotOptimize(preview.Bits());
    }
}

grave::PageTexts fullStore() {
    grave::PageTexts texts;
    const QStringList lines = fullLines();
    for (auto& page : texts) page = lines;
    return texts;
}

void BM_SaveText(benchmark::State& state) {
    const grave::PageTexts texts = fullStore();
    const QString path = scratchPath(QStringLiteral("save-text.txt"));
    for (auto _ : state) grave::SaveText(texts, path);
}

void BM_SaveTextBaselinePlainWrite(benchmark::State& state) {
    const QByteArray bytes = grave::encodeTextFile(fullStore());
    QByteArray copy(bytes.size(), '\0');
    const QString path = scratchPath(QStringLiteral("plain-text.txt"));
    for (auto _ : state) grave::bench::plainWrite(path, bytes, copy);
}

// Not a baseline: the safe write alone (temporary file, flush, rename) of the
// same bytes, to show how much of SaveText it takes.
void BM_SaveTextReferenceSafeWrite(benchmark::State& state) {
    const QByteArray bytes = grave::encodeTextFile(fullStore());
    const QString path = scratchPath(QStringLiteral("safe-text.txt"));
    for (auto _ : state) grave::writeFileSafely(path, bytes);
}

// Not a baseline either: the plain write flushed to the disk, as the safe
// write does before it replaces the file.
void BM_SaveTextReferencePlainWriteSynced(benchmark::State& state) {
    const QByteArray bytes = grave::encodeTextFile(fullStore());
    const QString path = scratchPath(QStringLiteral("synced-text.txt"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.flush();
        ::fdatasync(file.handle());
    }
}

void BM_LoadText(benchmark::State& state) {
    const QString path = scratchPath(QStringLiteral("load-text.txt"));
    grave::SaveText(fullStore(), path);
    grave::PageTexts texts;
    for (auto _ : state) {
        grave::LoadText(texts, path);
        benchmark::DoNotOptimize(texts[91].size());
    }
}

void BM_LoadTextBaselinePlainRead(benchmark::State& state) {
    const QString path = scratchPath(QStringLiteral("load-text.txt"));
    grave::SaveText(fullStore(), path);
    for (auto _ : state) benchmark::DoNotOptimize(grave::bench::plainRead(path).constData());
}

BENCHMARK(BM_RenderTwelveLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderBaselineClearAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveTextBaselinePlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveTextReferenceSafeWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveTextReferencePlainWriteSynced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTextBaselinePlainRead)->Unit(benchmark::kMicrosecond);

}  // namespace

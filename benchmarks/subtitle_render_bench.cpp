// Subtitles typed, not painted: gravetool strip render of a 4-band strip
// beside strip import of a BMP of the same size (whole process each), and in
// Framewick a keystroke's redraw beside repainting the strip alone.
#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>

#include "bench_support.h"
#include "bitmap32.h"
#include "dialogs.h"
#include "file_io.h"
#include "paint_box32.h"
#include "subtitle_strip.h"
#include "subtitles_panel.h"

namespace {

using grave::bench::scratchPath;

const QString kTool = QStringLiteral(GRAVE_TOOL_PATH);
const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// A strip of 4 bands of 18 rows on black with a tail, its lines, and a BMP
// of its size.
struct StripFixture {
    QString strip, texts, bmp;
    StripFixture() {
        TBitmap32 picture(320, 72);
        picture.Clear(clBlack32);
        strip = scratchPath(QStringLiteral("BENCH.RGB"));
        grave::writeFileSafely(strip, grave::encodeSubs(picture) + QByteArray(480, '\0'));
        texts = scratchPath(QStringLiteral("BENCH.txt"));
        grave::writeFileSafely(texts, QByteArray("Where were you last night?\n"
                                                 "I was at the old mill, by the river.\n\n"
                                                 "Nobody goes there after dark.\n"));
        bmp = scratchPath(QStringLiteral("BENCH.bmp"));
        picture.SaveToFile(bmp);
    }
};
const StripFixture& fixture() {
    static const StripFixture f;
    return f;
}

void runEach(benchmark::State& state, const QStringList& args) {
    for (auto _ : state) {
        QProcess process;
        process.start(kTool, args);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().constData());
            return;
        }
    }
}

void BM_ProcessStripRender(benchmark::State& state) {
    const StripFixture& f = fixture();
    runEach(state,
            {"strip", "render", "--texts", f.texts, "--font", kFont, "--size", "14", f.strip});
}

// The baseline: the same strip written from a picture.
void BM_ProcessStripImport(benchmark::State& state) {
    const StripFixture& f = fixture();
    runEach(state, {"strip", "import", f.bmp, f.strip});
}

// The panel on the strip's paint box, as Framewick shows them. (The
// window itself is left out: Glyphane's window in this program has its
// class name.)
struct Window {
    TPaintBox32 box;
    TSubtitlesPanel panel{&box};
    Window() {
        box.resize(320, 72);
        box.show();
        panel.show();
        panel.SetStrip(fixture().strip);
        panel.BandsBox->setValue(4);
    }
};

// One keystroke in the Subtitles panel: the lines read, the strip drawn
// again and painted.
void BM_FramewickSubtitleKeystroke(benchmark::State& state) {
    Window window;
    QPlainTextEdit* box = window.panel.TextBox;
    box->setPlainText(
        QStringLiteral("Where were you last night?\nI was at the old mill\n\nNobody"));
    int k = 0;
    for (auto _ : state) {
        box->moveCursor(QTextCursor::End);
        if (++k % 2)
            box->insertPlainText(QStringLiteral("e"));
        else
            box->textCursor().deletePreviousChar();
    }
}

// The baseline: the strip on show painted again, nothing drawn.
void BM_FramewickStripRepaint(benchmark::State& state) {
    Window window;
    for (auto _ : state) window.box.Repaint();
}

BENCHMARK(BM_ProcessStripRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessStripImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramewickSubtitleKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FramewickStripRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

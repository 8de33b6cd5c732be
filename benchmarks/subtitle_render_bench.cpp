// Subtitles typed, not painted: gravetool strip render of a 4-band strip
// beside strip import of a BMP of the same size (whole process each), and in
// Framewick a keystroke's redraw beside repainting the strip alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QWindow>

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

// The panel on the strip's paint box, as Framewick shows them, both shown
// and exposed, so that a repaint of the box really paints. (The window
// itself is left out: Glyphane's window in this program has its class name.)
struct Window : QObject {
    TPaintBox32 box;
    TSubtitlesPanel panel{&box};
    int paints = 0;
    Window() {
        box.resize(320, 72);
        box.show();
        panel.show();
        box.installEventFilter(this);
        QElapsedTimer waited;
        waited.start();
        while (!(box.windowHandle() && box.windowHandle()->isExposed()) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        panel.SetStrip(fixture().strip);
        panel.BandsBox->setValue(4);
        QCoreApplication::processEvents();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &box && event->type() == QEvent::Paint) ++paints;
        return false;
    }
    // Each pass must have painted the strip, or the pair measures nothing.
    bool paintedEach(benchmark::State& state, int before) const {
        if (paints - before >= int(state.iterations())) return true;
        state.SkipWithError("the strip was not painted on every pass");
        return false;
    }
};

void typeKey(QWidget* widget, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// One keystroke in the Subtitles panel: a key pressed in the text box (an
// "e" typed at the end of the last line, or taken back with Backspace), all
// the panel does for it (the lines read and stored, the strip drawn again,
// the findings shown) and the synchronous paint of the strip's box that the
// redraw ends with. The text box's own repaint, which Qt leaves to the event
// loop, is not in it, as it is not in the baseline.
void BM_FramewickSubtitleKeystroke(benchmark::State& state) {
    Window window;
    QPlainTextEdit* box = window.panel.TextBox;
    box->setPlainText(
        QStringLiteral("Where were you last night?\nI was at the old mill\n\nNobody"));
    box->moveCursor(QTextCursor::End);
    const int before = window.paints;
    int k = 0;
    for (auto _ : state) {
        if (++k % 2)
            typeKey(box, Qt::Key_E, QStringLiteral("e"));
        else
            typeKey(box, Qt::Key_Backspace, QString());
    }
    window.paintedEach(state, before);
}

// For comparison, not a pair: the same keystrokes in a text box of the same
// kind that nothing listens to, with the strip painted after each as in the
// keystroke above. What Qt's text box costs by itself, which no work of the
// panel's can take away.
void BM_FramewickTextBoxOnlyKeystroke(benchmark::State& state) {
    Window window;
    QPlainTextEdit box;
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.setFont(window.panel.TextBox->font());
    box.resize(window.panel.TextBox->size());
    box.show();
    box.setPlainText(QStringLiteral("Where were you last night?\nI was at the old mill\n\nNobody"));
    box.moveCursor(QTextCursor::End);
    const int before = window.paints;
    int k = 0;
    for (auto _ : state) {
        if (++k % 2)
            typeKey(&box, Qt::Key_E, QStringLiteral("e"));
        else
            typeKey(&box, Qt::Key_Backspace, QString());
        window.box.Repaint();
    }
    window.paintedEach(state, before);
}

// The baseline: the strip on show painted again, nothing drawn: the same
// synchronous paint of the strip's box that ends a keystroke.
void BM_FramewickStripRepaint(benchmark::State& state) {
    Window window;
    const int before = window.paints;
    for (auto _ : state) window.box.Repaint();
    window.paintedEach(state, before);
}

BENCHMARK(BM_ProcessStripRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessStripImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramewickSubtitleKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FramewickTextBoxOnlyKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FramewickStripRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

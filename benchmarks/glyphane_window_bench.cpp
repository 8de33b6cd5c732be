// The page editor's window as a translator drives it, each beside a baseline:
// a keystroke beside clearing and copying the buffers a render touches, a
// page change beside the text.txt write it makes, and start-up beside a bare
// window of the same size. The window is the real one, on the demo archive,
// font and texts the build draws, under Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <algorithm>
#include <memory>

#include "MainUnit.h"
#include "bitmap32.h"
#include "error.h"
#include "file_io.h"
#include "find_bar.h"
#include "form_style.h"
#include "main_form_layout.h"
#include "page_archive.h"
#include "page_bar.h"
#include "page_findings_model.h"
#include "page_overview.h"
#include "page_overview_window.h"
#include "page_renderer.h"
#include "page_spelling.h"
#include "page_text_box.h"
#include "page_text_store.h"
#include "paint_box32.h"
#include "scripted_dialogs.h"
#include "spell_checker.h"

namespace {

// In the demo texts page 3 fills all 12 lines; page 2 holds a few.
constexpr int kFullPage = 3;
constexpr int kOtherPage = 2;
constexpr int kFullLines = 12;

// The demo set copied into a folder of its own, so that nothing the window
// writes lands in the build folder: the archive beside the program's folder,
// the font and text.txt (the demo's sample texts) in it.
class DemoAppDir {
  public:
    DemoAppDir() {
        appDir_ = dir_.filePath(QStringLiteral("app"));
        archive_ = dir_.filePath(QStringLiteral("ZERAD.PIX"));
        const QString fontSource = QStringLiteral(GRAVE_BENCH_DEMO_FONT_DIR);
        const QString fontTarget = appDir_ + QStringLiteral("/font");
        ok_ = dir_.isValid() && QDir().mkpath(fontTarget) &&
              QFile::copy(QStringLiteral(GRAVE_BENCH_DEMO_DIR "/ZERAD.PIX"), archive_) &&
              QFile::copy(QStringLiteral(GRAVE_BENCH_DEMO_DIR "/sample-texts.txt"),
                          appDir_ + QStringLiteral("/text.txt"));
        QDirIterator it(fontSource, QDir::Files, QDirIterator::Subdirectories);
        while (ok_ && it.hasNext()) {
            const QString source = it.next();
            const QString target =
                fontTarget + QLatin1Char('/') + QDir(fontSource).relativeFilePath(source);
            ok_ = QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target);
        }
    }

    bool ok() const { return ok_; }
    const QString& appDir() const { return appDir_; }
    const QString& archive() const { return archive_; }

  private:
    QTemporaryDir dir_;
    QString appDir_, archive_;
    bool ok_ = false;
};

// Makes `demo` the folder whose settings a window reads, with the dictionary
// `spelling` chosen (empty: spelling off); false, the benchmark skipped,
// when the demo set could not be copied.
bool useDemoFolder(benchmark::State& state, const DemoAppDir& demo, const QString& spelling) {
    if (!demo.ok()) {
        state.SkipWithError("the demo set could not be copied (build the demo target)");
        return false;
    }
    qputenv("XDG_CONFIG_HOME", (demo.appDir() + QStringLiteral("/config")).toLocal8Bit());
    QSettings(PageSpelling::settingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("spelling/dictionary"), spelling);
    return true;
}

// The window built on a fresh demo folder, the archive dialog answered.
// Skips the benchmark with the reason when the window did not start cleanly.
// Spelling is off unless `spelling` names a dictionary; the settings are the
// demo folder's own.
struct Glyphane {
    explicit Glyphane(benchmark::State& state, const QString& spelling = QString()) {
        if (!useDemoFolder(state, demo, spelling)) return;
        if (!spelling.isEmpty()) {
            if (grave::SpellChecker::findDictionary(spelling).isEmpty()) {
                state.SkipWithError("the dictionary is not installed (scripts/install-deps)");
                return;
            }
            // The demo's names, as a translator would have them.
            QFile::copy(QStringLiteral(GRAVE_BENCH_DEMO_DIR "/words.txt"),
                        demo.appDir() + QStringLiteral("/words.txt"));
        }
        dialogs.fileAnswers.push_back(demo.archive());
        form = std::make_unique<TMainForm>(demo.appDir());
        if (form->Terminated || !dialogs.messages.empty()) {
            state.SkipWithError("the window did not start on the demo set");
            form.reset();
            return;
        }
        form->show();
        QApplication::processEvents();
        // The dictionary is read on the thread pool after start-up.
        while (form->Spelling->loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    explicit operator bool() const { return bool(form); }

    DemoAppDir demo;
    grave::ui::ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;
};

bool quiet(const Glyphane& app) {
    return app.dialogs.messages.empty() && app.dialogs.unanswered == 0;
}

void sendKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// One keystroke (press and release) per iteration, a letter and a Backspace
// in turn at the end of the first line, so the page keeps its 12 lines. The
// window renders on the text change and again on the key release; both count,
// and so does any paint left to the event loop.
void keystrokes(benchmark::State& state, bool withOverview, const QString& spelling = {}) {
    Glyphane app(state, spelling);
    if (!app) return;
    TMainForm& form = *app.form;
    form.ScrollBar1->setValue(kFullPage);
    if (withOverview) form.ShowOverview();
    QApplication::processEvents();
    if (form.Memo1->lines().size() != kFullLines) {
        state.SkipWithError("the demo's full page does not hold 12 lines");
        return;
    }
    form.Memo1->moveCursor(QTextCursor::Start);
    form.Memo1->moveCursor(QTextCursor::EndOfBlock);
    const int computed = withOverview ? form.Overview->Model->Computations() : 0;
    bool letter = true;
    for (auto _ : state) {
        if (letter)
            sendKey(form.Memo1, Qt::Key_A, QStringLiteral("a"));
        else
            sendKey(form.Memo1, Qt::Key_Backspace, QStringLiteral("\b"));
        letter = !letter;
        QApplication::processEvents();
    }
    if (!quiet(app) || form.Memo1->lines().size() != kFullLines)
        state.SkipWithError("typing changed more than one letter or raised a message");
    // The overview computed the page on show once a keystroke, no other.
    if (withOverview && form.Overview->Model->Computations() - computed != int(state.iterations()))
        state.SkipWithError("the overview computed more than the page on show");
}

void BM_GlyphaneKeystroke(benchmark::State& state) {
    keystrokes(state, false);
}

// The same with the Pages overview open beside the window: the tile of the
// page on show is computed and painted again at every keystroke.
void BM_GlyphaneKeystrokeWithOverview(benchmark::State& state) {
    keystrokes(state, true);
}

// The same with spelling in the English dictionary: only the line typed in
// is checked again. Its baseline is BM_GlyphaneKeystroke.
void BM_GlyphaneKeystrokeSpelling(benchmark::State& state) {
    keystrokes(state, false, QStringLiteral("en_US"));
}

// The same keystrokes on a page that loses something: a letter the font
// lacks (Ł) at the start of the first line, and a 13th line. Each keystroke
// moves the missing letter, so its finding, its row in the list and its mark
// in the text box follow it every time.
void BM_GlyphaneKeystrokeWithFindings(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    TMainForm& form = *app.form;
    form.ScrollBar1->setValue(kFullPage);
    QApplication::processEvents();
    form.Memo1->moveCursor(QTextCursor::Start);
    form.Memo1->insertPlainText(QStringLiteral("\u0141 "));
    form.Memo1->moveCursor(QTextCursor::End);
    // The box ends on its last line, not after it.
    if (!form.Memo1->toPlainText().endsWith(u'\n'))
        form.Memo1->insertPlainText(QStringLiteral("\n"));
    form.Memo1->insertPlainText(QStringLiteral("Row six: nobody.\n"));
    QApplication::processEvents();
    const std::size_t findings = form.Findings->findings().size();
    if (form.Memo1->lines().size() != kFullLines + 1 || findings != 2) {
        state.SkipWithError("the demo's full page did not take its two findings");
        return;
    }
    form.Memo1->moveCursor(QTextCursor::Start);
    bool letter = true;
    for (auto _ : state) {
        if (letter)
            sendKey(form.Memo1, Qt::Key_A, QStringLiteral("a"));
        else
            sendKey(form.Memo1, Qt::Key_Backspace, QStringLiteral("\b"));
        letter = !letter;
        QApplication::processEvents();
    }
    if (!quiet(app) || form.Findings->findings().size() != findings)
        state.SkipWithError("typing changed the findings or raised a message");
}

// The demo texts with every page given text: a page without its own takes
// the full page's.
void fillEveryPage(TMainForm& form) {
    const QStringList full = form.Document.PageText(kFullPage);
    for (int page = 0; page < grave::kPageCount; ++page)
        if (form.Document.PageText(page).isEmpty()) form.Document.Texts().Store(page, full);
}

// One keystroke per iteration in the find bar, a letter and a Backspace in
// turn, with text on every page: each searches the 92 pages again, marks the
// matches on the page on show and selects the first. Its baseline is
// BM_GlyphaneKeystroke, a keystroke in the text box.
void BM_GlyphaneKeystrokeInFindBar(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    TMainForm& form = *app.form;
    form.ScrollBar1->setValue(kFullPage);
    fillEveryPage(form);
    QApplication::processEvents();
    const QString first = form.Memo1->paragraphs().value(0);
    if (first.size() < 3) {
        state.SkipWithError("the demo's full page holds no first line");
        return;
    }
    form.ShowFindBar(false);
    form.SearchBar->FindEdit->setText(first.left(2));
    QApplication::processEvents();
    const QString counted = form.SearchBar->CountLabel->text();
    bool letter = true;
    for (auto _ : state) {
        if (letter)
            sendKey(form.SearchBar->FindEdit, first[2].unicode(), QString(first[2]));
        else
            sendKey(form.SearchBar->FindEdit, Qt::Key_Backspace, QStringLiteral("\b"));
        letter = !letter;
        QApplication::processEvents();
    }
    if (!quiet(app) || counted.isEmpty() || !counted.contains(QStringLiteral(" matches on ")))
        state.SkipWithError("the find bar did not count matches on every page");
}

// The Pages overview opened (F2's handler) on the demo with text on every
// page, until the counts and the tiles in sight are painted: every page
// rendered, encoded, compared with the archive and checked once, the
// pictures of the tiles in sight made. Each iteration opens a new one.
void BM_GlyphaneOverviewOpen(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    TMainForm& form = *app.form;
    fillEveryPage(form);
    for (auto _ : state) {
        state.PauseTiming();
        delete form.Overview;
        form.Overview = nullptr;
        QApplication::processEvents();
        state.ResumeTiming();
        form.ShowOverview();
        QApplication::processEvents();
    }
    if (!form.Overview ||
        !form.Overview->CountsLabel->text().startsWith(
            QStringLiteral("92 of 92 pages have text; 0 in the archive;")) ||
        form.Overview->Model->Computations() != grave::kPageCount || !quiet(app))
        state.SkipWithError("the overview did not count the 92 pages once each");
}

// Its baseline: the same 92 pages rendered and encoded with their palettes.
void BM_GlyphaneOverviewBaselineRenderEncode(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    TMainForm& form = *app.form;
    fillEveryPage(form);
    const grave::PageArchive& archive = form.Document.PixStream();
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    for (auto _ : state)
        for (int p = 0; p < grave::kPageCount; ++p) {
            page.Clear(clBlack32);
            grave::renderPageText(form.Document.PageText(p), form.Document.Font(), page);
            QByteArray bytes = archive.PageBytes(p);
            benchmark::DoNotOptimize(
                grave::EncodePageBytes(page, bytes, grave::PageBytesPalette(bytes)));
        }
}

// The buffers a keystroke's render touches, cleared and copied once each:
// the text area, its 12 lines, the page and the enlarged preview (the shape
// of BM_RenderBaselineClearAndCopy, at the window's sizes).
void BM_GlyphaneKeystrokeBaselineClearAndCopy(benchmark::State& state) {
    TBitmap32 page(grave::kPageWidth, grave::kPageHeight);
    TBitmap32 preview(grave::kPreviewWidth, grave::kPreviewHeight);
    page.Clear();
    for (auto _ : state) {
        TBitmap32 textArea(grave::kTextAreaWidth, grave::kTextAreaHeight);
        textArea.Clear();
        TBitmap32 line(grave::kTextAreaWidth, grave::kLineHeight);
        for (int i = 0; i < kFullLines; ++i) {
            line.Clear();
            line.DrawTo(textArea, 0, grave::kLinePitch * i);
        }
        textArea.DrawTo(page, grave::kTextAreaLeft, grave::kTextAreaTop);
        page.DrawTo(preview, preview.BoundsRect(), page.BoundsRect());
        benchmark::DoNotOptimize(preview.Bits());
    }
}

// One page change per iteration, between two pages with text, with any
// paint left to the event loop.
void BM_GlyphanePageChange(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    QScrollBar& bar = *app.form->ScrollBar1;
    bar.setValue(kOtherPage);
    QApplication::processEvents();
    if (app.form->Memo1->lines().isEmpty()) {
        state.SkipWithError("the demo's page 2 holds no text");
        return;
    }
    int next = kFullPage;
    for (auto _ : state) {
        bar.setValue(next);
        next = next == kFullPage ? kOtherPage : kFullPage;
        QApplication::processEvents();
    }
    if (!quiet(app)) state.SkipWithError("a page change raised a message");
}

// What every page change writes first: text.txt, safely, with the same store.
void BM_GlyphanePageChangeBaselineTextWrite(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    const grave::PageTexts& texts = app.form->Document.PageTexts();
    const QString path = app.form->TextFileName();
    for (auto _ : state) grave::SaveText(texts, path);
}

// One ">" per iteration on a page with text, the Confirm answered Yes: the
// archive file read again, the page merged into it, the page as the file
// held it kept as a TIM beside it, the file written safely, the page decoded
// and shown, and the palette-miss message if any.
void BM_GlyphanePageWrite(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    TMainForm& form = *app.form;
    form.ScrollBar1->setValue(kFullPage);
    QApplication::processEvents();
    const std::size_t before = app.dialogs.messages.size();
    for (auto _ : state) {
        app.dialogs.confirmAnswers.push_back(true);
        form.Button3->click();
        QApplication::processEvents();
    }
    // Every message was the Confirm or the palette-miss count: no question
    // about another program's change, no error.
    const auto& messages = app.dialogs.messages;
    const bool clean = std::all_of(messages.begin() + std::ptrdiff_t(before), messages.end(),
                                   [](const grave::ui::MessageRequest& m) {
                                       return m.kind != grave::ui::MessageKind::Error &&
                                              !m.text.contains(QStringLiteral("another program"));
                                   });
    // The last write is the one to undo (the history keeps only the recent
    // ones, so its length says nothing), and the file holds what the window
    // last wrote.
    const grave::PageDocument& document = form.Document;
    const bool kept =
        document.UndoStack().canUndo() &&
        document.UndoStack().undoText() == QStringLiteral("write to page %1").arg(kFullPage + 1);
    bool onDisk = false;
    try {
        onDisk = grave::readWholeFile(document.PixFileName()) == document.PixStream().Bytes();
    } catch (const grave::Error&) {
    }
    if (!clean || app.dialogs.unanswered != 0 || !kept || !onDisk)
        state.SkipWithError("a page write asked, failed or was not kept for undo");
}

// What every page write ends in: the whole archive written safely, alone,
// without the lock, the read, the merge or the backup.
void BM_GlyphanePageWriteBaselineArchiveSave(benchmark::State& state) {
    Glyphane app(state);
    if (!app) return;
    const grave::PageDocument& document = app.form->Document;
    for (auto _ : state)
        grave::writeFileSafely(document.PixFileName(), document.PixStream().Bytes());
}

// The window built and destroyed: font, archive dialog, archive, first page
// and text.txt, then the close. Not shown, as it is not until start-up is
// over. BM_GlyphaneStartUpToShown and BM_GlyphaneClose take it apart.
void BM_GlyphaneStartUp(benchmark::State& state) {
    DemoAppDir demo;
    if (!demo.ok()) {
        state.SkipWithError("the demo set could not be copied (build the demo target)");
        return;
    }
    grave::ui::ScriptedDialogs dialogs;
    bool started = true;
    for (auto _ : state) {
        dialogs.fileAnswers.push_back(demo.archive());
        // Never painted, so no dictionary is read.
        TMainForm form(demo.appDir());
        started = started && !form.Terminated;
    }
    if (!started || !dialogs.messages.empty() || dialogs.unanswered != 0)
        state.SkipWithError("the window did not start on the demo set");
}

void BM_GlyphaneStartUpBaselineBareWindow(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.setFixedSize(1081, 656);
    }
}

// A window with the same controls, sizes and fonts as the editor's but no
// document: how much of start-up the widgets take. The find bar is made
// hidden, as the editor makes it.
void buildSameControls(QWidget& window) {
    namespace layout = glyphane_layout;
    const auto paintBox = [](QWidget* parent, int left) {
        auto* box = new TPaintBox32(parent);
        box->setGeometry(left, 31, grave::kPreviewWidth, grave::kPreviewHeight);
        box->Buffer().SetSize(grave::kPreviewWidth, grave::kPreviewHeight);
        box->Buffer().Clear(clBlack32);
    };
    const auto button = [](QWidget* parent, const char* caption, int left, int top, int width) {
        auto* b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setGeometry(left, top, width, 25);
    };
    window.setFont(grave::ui::formFont());
    window.setFixedSize(1081, 656);
    auto* label = new QLabel(QStringLiteral("Page: 1"), &window);
    label->move(8, 8);
    label->adjustSize();
    paintBox(&window, 8);
    paintBox(&window, 560);
    auto* bar = new PageBar(grave::kPageCount, &window);
    bar->setGeometry(layout::ScrollBar1);
    auto* memo = new PageTextBox(&window);
    memo->setGeometry(8, 421, 414, 228);
    QFont memoFont(QStringLiteral("Liberation Sans"));
    memoFont.setPixelSize(16);
    memo->setFont(memoFont);
    memo->layOutNow();
    button(&window, "Save BMP", 428, 488, 92);
    button(&window, "Export BMP", 968, 447, 105);
    button(&window, "Export TIM", 857, 447, 105);
    button(&window, "Save Text", 428, 421, 92);
    button(&window, "Load Text", 428, 447, 92);
    button(&window, ">", 526, 207, 28);
    button(&window, "Import TIM", 857, 421, 105);
    button(&window, "Import BMP", 968, 421, 105);
    button(&window, "?", 1048, 624, 25);
    auto* list = new QListView(&window);
    list->setGeometry(layout::FindingsList);
    list->setModel(new PageFindingsModel(&window));
    list->setWordWrap(true);
    auto* status = new QLabel(&window);
    status->setGeometry(layout::StatusLine);
    button(&window, "Pages", 988, 624, 55);
    new FindBar(&window);
    grave::ui::centreOnScreen(window);
}

// Not a baseline: the same controls built and destroyed, never shown.
void BM_GlyphaneStartUpReferenceSameControls(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        buildSameControls(window);
    }
}

// The window started again and again on one demo folder, with the
// dictionary `spelling` chosen (empty: spelling off).
class RepeatedStartUps {
  public:
    RepeatedStartUps(benchmark::State& state, const QString& spelling) : state_(state) {
        useDemoFolder(state, demo_, spelling);
    }
    bool ok() const { return demo_.ok(); }

    // The window started, the archive dialog answered, shown and painted once.
    std::unique_ptr<TMainForm> showWindow() {
        dialogs_.fileAnswers.push_back(demo_.archive());
        auto form = std::make_unique<TMainForm>(demo_.appDir());
        started_ = started_ && !form->Terminated;
        form->show();
        QApplication::processEvents();
        return form;
    }
    // After the rounds: skips the benchmark with `failure` when any window
    // did not start cleanly or said anything.
    void check(const char* failure) {
        if (!started_ || !dialogs_.messages.empty() || dialogs_.unanswered != 0)
            state_.SkipWithError(failure);
    }

  private:
    benchmark::State& state_;
    DemoAppDir demo_;
    grave::ui::ScriptedDialogs dialogs_;
    bool started_ = true;
};

// Start-up as the user sees it: from the program's start to its window
// shown and painted once, on the demo set with English spelling chosen (the
// dictionary is read once the window has been painted). The close is not timed (see
// BM_GlyphaneClose), nor is waiting for the dictionary before the next round.
void BM_GlyphaneStartUpToShown(benchmark::State& state) {
    RepeatedStartUps startUps(state, QStringLiteral("en_US"));
    if (!startUps.ok()) return;
    for (auto _ : state) {
        auto form = startUps.showWindow();
        state.PauseTiming();
        while (form->Spelling->loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        form.reset();
        state.ResumeTiming();
    }
    startUps.check("the window did not start on the demo set");
}

// Its baseline: a plain window with the same controls, shown and painted once.
void BM_GlyphaneStartUpBaselineSameControlsShown(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        buildSameControls(*window);
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

// The close alone: the window stores the page on show and writes text.txt
// and last-page.txt, each flushed to the disk (fsync) before it is renamed
// into place, so the figure is mostly the disk's.
void BM_GlyphaneClose(benchmark::State& state) {
    RepeatedStartUps startUps(state, QString());
    if (!startUps.ok()) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = startUps.showWindow();
        state.ResumeTiming();
        form->close();
        form.reset();
    }
    startUps.check("the window did not start or close cleanly on the demo set");
}

BENCHMARK(BM_GlyphaneKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneKeystrokeWithOverview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneKeystrokeInFindBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneOverviewOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneOverviewBaselineRenderEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneKeystrokeSpelling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneKeystrokeWithFindings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneKeystrokeBaselineClearAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphanePageChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphanePageChangeBaselineTextWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphanePageWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphanePageWriteBaselineArchiveSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneStartUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneStartUpBaselineBareWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneStartUpReferenceSameControls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneStartUpToShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneStartUpBaselineSameControlsShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphaneClose)->Unit(benchmark::kMicrosecond);

}  // namespace

// gravetool as users run it, whole process: the check of a full text file
// beside the render of the same pages, the fit of the demo texts beside
// their check, find beside grep, and PNG output beside BMP output and
// beside ImageMagick's convert on the same page (skipped without it).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "bench_support.h"
#include "bitmap32.h"
#include "bitmap_font.h"
#include "file_io.h"
#include "page_archive.h"
#include "page_renderer.h"
#include "page_text_store.h"
#include "qxPrefs.h"
#include "spell_checker.h"
#include "text_lines.h"

namespace {

using grave::bench::scratchPath;

TColor32 grey(int i) {
    return Color32(uint8_t(8 * i), uint8_t(8 * i), uint8_t(8 * i));
}

// The files a translator works with: a font of the 94 printable ASCII
// characters (6 to 9 pixels wide, in the palette's greys), 92 pages of 12
// lines that fit, and an archive whose pages all hold such a page over a
// 16-colour frame.
struct Fixture {
    QString fontDir, texts, archive, page;

    Fixture() {
        fontDir = scratchPath(QStringLiteral("tool-font"));
        QDir().mkpath(fontDir);
        QStringList table;
        std::vector<TBitmap32> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c) {
            TBitmap32 g(6 + c % 4, 15);
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < g.Width(); ++x)
                    g.SetPixel(x, y, (x + y + c) % 3 ? clBlack32 : grey(15 - (x + c) % 3));
            const QString name = QStringLiteral("g%1.bmp").arg(int(c));
            g.SaveToFile(fontDir + QLatin1Char('/') + name);
            const QString key = c == u'=' ? QStringLiteral("$CHAR61") : QString(QChar(c));
            table << key + QStringLiteral(" = ") + name;
            glyphs.push_back(g);
        }
        grave::writeFileSafely(fontDir + QStringLiteral("/font.txt"),
                               grave::encodeUtf8Lines(table));
        const grave::BitmapFont font(TQXPrefs(table), std::move(glyphs));

        grave::PageTexts store;
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << (i % 3 == 1   ? QStringLiteral("*")
                      : i % 3 == 2 ? QStringLiteral("+")
                                   : "") +
                         QStringLiteral("The quick brown fox %1 jumps").arg(i);
        for (auto& page : store) page = lines;
        texts = scratchPath(QStringLiteral("tool-text.txt"));
        grave::SaveText(store, texts);

        TBitmap32 image(grave::kPageWidth, grave::kPageHeight);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                image.SetPixel(x, y, grey((x / 16 + y / 24) % 16));
        grave::renderPageText(lines, font, image);
        QByteArray bytes(grave::kPageArchiveSize, '\0');
        for (int p = 0; p < grave::kPageCount; ++p)
            for (int i = 0; i < 16; ++i) {
                const int value = i | (i << 5) | (i << 10);
                bytes[grave::PagePaletteOffset(p) + 2 * i] = char(value & 0xFF);
                bytes[grave::PagePaletteOffset(p) + 2 * i + 1] = char(value >> 8);
            }
        grave::PageArchive pages = grave::PageArchive::FromBytes(bytes);
        for (int p = 0; p < grave::kPageCount; ++p) pages.EncodePage(image, p, pages.Palette(p));
        archive = scratchPath(QStringLiteral("TOOL.PIX"));
        pages.Save(archive);
        page = scratchPath(QStringLiteral("tool-page.bmp"));
        image.SaveToFile(page);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

bool runProcess(const QString& program, const QStringList& args, benchmark::State& state) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() > 1) {
        const std::string message =
            (program + QStringLiteral(" failed: ") + process.readAllStandardError()).toStdString();
        state.SkipWithError(message.c_str());
        return false;
    }
    return true;
}

void runEach(benchmark::State& state, const QString& program, const QStringList& args) {
    for (auto _ : state)
        if (!runProcess(program, args, state)) return;
}

const QString kTool = QStringLiteral(GRAVE_TOOL_PATH);

void BM_ProcessCheck(benchmark::State& state) {
    const Fixture& f = fixture();
    runEach(state, kTool, {"check", "--font", f.fontDir, "--texts", f.texts});
}

void BM_ProcessCheckWithArchive(benchmark::State& state) {
    const Fixture& f = fixture();
    runEach(state, kTool,
            {"check", "--font", f.fontDir, "--texts", f.texts, "--archive", f.archive});
}

// The baseline of the check: rendering the same 92 pages to files.
void BM_ProcessRenderOut(benchmark::State& state) {
    const Fixture& f = fixture();
    runEach(state, kTool,
            {"render", "--font", f.fontDir, "--texts", f.texts, "--out",
             scratchPath(QStringLiteral("rendered")), f.archive});
}

// The demo set's sample texts and font, as the build draws them.
const QString kDemoTexts = QStringLiteral(GRAVE_BENCH_DEMO_DIR "/sample-texts.txt");
const QString kDemoFont = QStringLiteral(GRAVE_BENCH_DEMO_FONT_DIR);

// The baseline of the fit: the check of the same texts.
void BM_ProcessCheckDemoTexts(benchmark::State& state) {
    runEach(state, kTool, {"check", "--font", kDemoFont, "--texts", kDemoTexts});
}

// The check with spelling in the English dictionary, loading it included;
// its baseline is BM_ProcessCheckDemoTexts.
void BM_ProcessCheckDemoTextsSpelling(benchmark::State& state) {
    if (grave::SpellChecker::findDictionary(QStringLiteral("en_US")).isEmpty()) {
        state.SkipWithError("en_US is not installed (scripts/install-deps)");
        return;
    }
    runEach(state, kTool,
            {"check", "--font", kDemoFont, "--texts", kDemoTexts, "--spell", "en_US"});
}

// 92 pages repeating the same three unknown names (a translator's own names
// before words.txt holds them), checked with and without spelling.
QString repeatedNamesTexts() {
    static const QString path = [] {
        grave::PageTexts store;
        for (auto& page : store)
            page = QStringList{QStringLiteral("Edda Vorlaine met Oskrem at the gate."),
                               QStringLiteral("+Oskrem kept the lantern for Edda.")};
        const QString texts = scratchPath(QStringLiteral("repeated-names.txt"));
        grave::SaveText(store, texts);
        return texts;
    }();
    return path;
}

void BM_ProcessCheckRepeatedNames(benchmark::State& state) {
    runEach(state, kTool, {"check", "--font", kDemoFont, "--texts", repeatedNamesTexts()});
}

// Its baseline is BM_ProcessCheckRepeatedNames.
void BM_ProcessCheckRepeatedNamesSpelling(benchmark::State& state) {
    if (grave::SpellChecker::findDictionary(QStringLiteral("en_US")).isEmpty()) {
        state.SkipWithError("en_US is not installed (scripts/install-deps)");
        return;
    }
    runEach(state, kTool,
            {"check", "--font", kDemoFont, "--texts", repeatedNamesTexts(), "--spell", "en_US"});
}

// A plain search of the full text file (92 pages of 12 lines, every line a
// match), beside grep -n of the same pattern on the same file and beside
// the floor of any Qt program doing the same.
void BM_ProcessFind(benchmark::State& state) {
    const Fixture& f = fixture();
    runEach(state, kTool, {"find", "--texts", f.texts, "brown fox"});
}

void BM_ProcessGrepBaseline(benchmark::State& state) {
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (grep.isEmpty()) {
        state.SkipWithError("grep is not installed");
        return;
    }
    runEach(state, grep, {"-n", "brown fox", fixture().texts});
}

// The floor under find: a program with QtCore loaded and nothing else,
// reading the same file for the same pattern. Any Qt program starts at
// least this slowly.
void BM_ProcessQtCoreFloor(benchmark::State& state) {
    runEach(state, QStringLiteral(GRAVE_QTCORE_FLOOR_PATH), {"brown fox", fixture().texts});
}

// The whole process for the least a command does, beside ImageMagick's.
void BM_ProcessVersion(benchmark::State& state) {
    runEach(state, kTool, {"--version"});
}

void BM_ProcessImageMagickVersion(benchmark::State& state) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    runEach(state, convert, {"-version"});
}

// The fit breaks the demo's long line and rewrites the file safely; each run
// starts again from the texts as drawn, copied outside the timing.
void BM_ProcessFitDemoTexts(benchmark::State& state) {
    const QByteArray original = grave::readWholeFile(kDemoTexts);
    const QString texts = scratchPath(QStringLiteral("fit-texts.txt"));
    for (auto _ : state) {
        state.PauseTiming();
        grave::writeFileSafely(texts, original);
        state.ResumeTiming();
        if (!runProcess(kTool, {"fit", "--font", kDemoFont, "--texts", texts}, state)) return;
    }
}

void convertPage(benchmark::State& state, const QString& program, const QString& out) {
    const Fixture& f = fixture();
    const QStringList args =
        program == kTool ? QStringList{"convert", f.page, out} : QStringList{f.page, out};
    runEach(state, program, args);
    state.counters["file_bytes"] = double(QFileInfo(out).size());
}

void BM_ProcessConvertPagePng(benchmark::State& state) {
    convertPage(state, kTool, scratchPath(QStringLiteral("ours.png")));
}

void BM_ProcessConvertPageBmp(benchmark::State& state) {
    convertPage(state, kTool, scratchPath(QStringLiteral("ours.bmp")));
}

// The baseline users compare with.
void BM_ProcessImageMagickConvertPagePng(benchmark::State& state) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    convertPage(state, convert, scratchPath(QStringLiteral("magick.png")));
}

void exportAll(benchmark::State& state, const QString& format) {
    const Fixture& f = fixture();
    runEach(state, kTool,
            {"page", "export", f.archive, "--all", scratchPath(QStringLiteral("all-") + format),
             "--format", format});
}

void BM_ProcessPageExportAllPng(benchmark::State& state) {
    exportAll(state, QStringLiteral("png"));
}

// The baseline of the PNG export: the same pages as our BMP.
void BM_ProcessPageExportAllBmp(benchmark::State& state) {
    exportAll(state, QStringLiteral("bmp"));
}

// The report of the demo set: every page rendered, encoded, checked and
// written at twice its size as PNG, and the HTML page.
void BM_ProcessReportDemo(benchmark::State& state) {
    runEach(state, kTool,
            {"report", "--font", kDemoFont, "--texts", kDemoTexts, "--archive",
             QStringLiteral(GRAVE_BENCH_DEMO_DIR "/ZERAD.PIX"), "--out",
             scratchPath(QStringLiteral("report"))});
    if (!QFileInfo::exists(scratchPath(QStringLiteral("report/index.html"))))
        state.SkipWithError("the report wrote no index.html");
}

// Its baseline: the same archive's 92 pages exported as PNG.
void BM_ProcessPageExportAllPngDemo(benchmark::State& state) {
    runEach(state, kTool,
            {"page", "export", QStringLiteral(GRAVE_BENCH_DEMO_DIR "/ZERAD.PIX"), "--all",
             scratchPath(QStringLiteral("demo-png")), "--format", "png"});
}

BENCHMARK(BM_ProcessCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessCheckWithArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessRenderOut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessCheckDemoTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessCheckDemoTextsSpelling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessCheckRepeatedNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessCheckRepeatedNamesSpelling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessFind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessGrepBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessQtCoreFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessImageMagickVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessFitDemoTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessConvertPagePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessConvertPageBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessImageMagickConvertPagePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessPageExportAllPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessPageExportAllBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessReportDemo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessPageExportAllPngDemo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#include "MainUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "AboutUnit.h"
#include "close_on_signals.h"
#include "dialogs.h"
#include "error.h"
#include "form_style.h"
#include "main_form_layout.h"
#include "page_bar.h"
#include "page_findings.h"
#include "page_findings_model.h"
#include "page_fit.h"
#include "page_overview_window.h"
#include "page_renderer.h"
#include "page_spelling.h"
#include "page_text_box.h"
#include "page_text_marks.h"
#include "page_write_notice.h"
#include "spell_checker.h"

using grave::ui::FileDialogKind;

namespace {

const QString kOverwriteGameFile = QStringLiteral("Do you really want to overwrite the game file?");

namespace layout = glyphane_layout;

// Every pixel of `image` as a 2 x 2 block of `box`'s back buffer.
void showEnlarged(const TBitmap32& image, TPaintBox32& box) {
    image.DrawTo(box.Buffer(), box.Buffer().BoundsRect(), image.BoundsRect());
    box.Repaint();
}

}  // namespace

TMainForm::TMainForm(const QString& appDir, const QString& archive, QWidget* parent)
    : QWidget(parent),
      SaveDialog1(FileDialogKind::Save, QStringLiteral("BitMap|*.bmp"), QStringLiteral("bmp")),
      SaveDialog2(FileDialogKind::Save, QStringLiteral("PlayStation TIM|*.tim"),
                  QStringLiteral("tim")),
      SaveDialog3(FileDialogKind::Save, QStringLiteral("Text|*.txt"), QStringLiteral("txt")),
      OpenDialog1(FileDialogKind::Open, QStringLiteral("Text|*.txt"), QStringLiteral("txt")),
      OpenDialog2(FileDialogKind::Open, QStringLiteral("BitMap|*.bmp"), QStringLiteral("bmp")),
      OpenDialog3(FileDialogKind::Open, QStringLiteral("Playstation TIM|*.tim"),
                  QStringLiteral("tim")),
      OpenPIXDialog(FileDialogKind::Open, QStringLiteral("GM ZERAD|ZERAD.PIX|Other name|*.PIX")),
      AppDir(appDir),
      ArchiveArgument(archive) {
    createControls();

    const auto handle = [this](void (TMainForm::*handler)()) {
        return grave::ui::handlerSlot(this, handler);
    };
    using grave::ui::connectClick;
    connectClick(Button1, this, &TMainForm::Button1Click);
    connectClick(Button2, this, &TMainForm::Button2Click);
    connectClick(Button3, this, &TMainForm::Button3Click);
    connectClick(Button4, this, &TMainForm::Button4Click);
    connectClick(Button5, this, &TMainForm::Button5Click);
    connectClick(Button6, this, &TMainForm::Button6Click);
    connectClick(Button7, this, &TMainForm::Button7Click);
    connectClick(Button8, this, &TMainForm::Button8Click);
    connectClick(Button9, this, &TMainForm::Button9Click);
    // Every position the bar reports, also each one passed while its thumb
    // is dragged, is a page change of its own.
    connect(ScrollBar1, &QScrollBar::valueChanged, this,
            handle(&TMainForm::changePageAsTheBarSays));
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TMainForm::memoTextChanged);
    TextSync = new grave::TextFileSync(Document.Texts(), this);
    connect(TextSync, &grave::TextFileSync::SaveDue, this, handle(&TMainForm::SaveTypedText));
    connect(TextSync, &grave::TextFileSync::FileSettled, this, handle(&TMainForm::TextFileChanged));
    connect(TextSync, &grave::TextFileSync::StatusChanged, this, &TMainForm::showSaveStatus);

    Memo1->installEventFilter(this);
    setUpFindings();
    setUpKeys();
    grave::ui::runHandler(this, [this] { Spelling->start(); });

    grave::ui::centreOnScreen(*this);
    Memo1->layOutNow();
    bool finished = false;
    grave::ui::runHandler(this, [&] {
        FormCreate();
        finished = true;
    });
    // Nothing may run without an archive, whatever stopped start-up; a
    // failure that stopped it is the program's, not the user's choice.
    if (!Document.HasArchive()) {
        if (!finished) ExitCode = 1;
        Terminated = true;
    }
    // A window that will not run leaves text.txt to the next one at once.
    if (Terminated) Session.Release();
}

QString TMainForm::TextFileName() const {
    return Session.TextFileName();
}

void TMainForm::FormCreate() {
    // A termination signal cancels the dialog on show and ends start-up at
    // the next step.
    const auto stopped = [this] {
        if (grave::ui::terminationRequested()) Terminated = true;
        return Terminated;
    };
    loadFont();
    if (stopped()) return;
    claimTextFile();
    if (stopped()) return;
    openArchive();
    if (stopped()) return;
    // The page this archive was on when the window last closed; nothing
    // has been stored from the box yet, so no page change is needed.
    const int page = Session.RestorePage();
    {
        const QSignalBlocker blocker(ScrollBar1);
        ScrollBar1->setValue(page);
    }
    showPageNumber(page);
    showSourcePage();
    loadPageTexts();
    watchTextFile();
}

void TMainForm::watchTextFile() {
    if (Session.KeepsTexts()) TextSync->Watch();
}

void TMainForm::showSaveStatus(const QString& text) {
    // The reason names the file and may not fit: the whole text is the tip.
    StatusLine->setToolTip(text);
    StatusLine->setText(
        StatusLine->fontMetrics().elidedText(text, Qt::ElideMiddle, StatusLine->width()));
}

void TMainForm::loadFont() {
    const grave::FontOutcome font = Session.LoadFont();
    if (font.result == grave::FontOutcome::Result::TableMissing) {
        grave::ui::showMessage(this, font.message);
        Terminated = true;
        ExitCode = 1;
        return;
    }
    // One box for all glyph files missing or unreadable.
    if (!font.message.isEmpty()) grave::ui::showMessage(this, font.message);
}

void TMainForm::claimTextFile() {
    const grave::TextFileOutcome claim = Session.ClaimTextFile();
    switch (claim.result) {
        case grave::TextFileOutcome::Result::Kept:
            return;
        case grave::TextFileOutcome::Result::KeptReadOnly:
            // Said once here; saves are tried quietly from now on.
            grave::ui::showMessage(this, claim.message);
            TextSync->SaveFailed(claim.message.section(QStringLiteral("\n\n"), 0, 0));
            return;
        case grave::TextFileOutcome::Result::NotWritable:
            // Once here, rather than at every page change.
            grave::ui::showMessage(this, claim.message);
            return;
        case grave::TextFileOutcome::Result::InUse:
            grave::ui::showMessage(this, claim.message);
            Terminated = true;
            ExitCode = 1;
            return;
    }
}

void TMainForm::openArchive() {
    // The archive named on the command line spares the dialog; one that
    // cannot be read is named with the reason, and the dialog starts there.
    if (!ArchiveArgument.isEmpty()) {
        const QString path = QFileInfo(ArchiveArgument).absoluteFilePath();
        const grave::ArchiveOutcome outcome = Session.OpenArchive(path);
        if (outcome.result == grave::ArchiveOutcome::Result::Opened) return;
        grave::ui::showError(this, outcome.message);
        OpenPIXDialog.FileName = path;
    }
    // An archive that cannot be read is named with the reason, and the
    // dialog comes back; only a cancel ends the program.
    for (;;) {
        if (grave::ui::terminationRequested() || !OpenPIXDialog.Execute(this)) {
            Terminated = true;
            return;
        }
        const grave::ArchiveOutcome outcome = Session.OpenArchive(OpenPIXDialog.FileName);
        if (outcome.result == grave::ArchiveOutcome::Result::Opened) return;
        grave::ui::showError(this, outcome.message);
    }
}

void TMainForm::loadPageTexts() {
    const grave::TextsOutcome texts = Session.LoadTexts();
    switch (texts.result) {
        case grave::TextsOutcome::Result::Absent:
            return;
        case grave::TextsOutcome::Result::Loaded:
            showMemoLines(Document.PageText(Document.CurrentPage()));
            MakeFileImage(Memo1->lines());
            return;
        case grave::TextsOutcome::Result::Unreadable:
            grave::ui::showError(this, texts.message);
            return;
    }
}

bool TMainForm::FormClose() {
    using Result = grave::CloseOutcome::Result;
    const grave::CloseOutcome outcome = Session.Close(Memo1->lines(), Memo1->paragraphs());
    // A signal closes without a box or question that nobody would answer:
    // the texts are in text.txt or in the copy, or nowhere can take them.
    const bool signalled = grave::ui::terminationRequested();
    if (!signalled) {
        if (outcome.result == Result::WrittenToCopy)
            grave::ui::showMessage(this, outcome.message);
        else if (!outcome.message.isEmpty())
            grave::ui::showError(this, outcome.message);
        if (!outcome.notice.isEmpty()) grave::ui::showMessage(this, outcome.notice);
    }
    // A user who cannot remove the cause must still be able to leave.
    const bool close = signalled || outcome.question.isEmpty() ||
                       grave::ui::confirmDefaultNo(this, outcome.question);
    if (close) {
        TextSync->Stop();
        rememberPage();
        Session.Release();
    }
    return close;
}

void TMainForm::rememberPage() {
    Session.RememberPage();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (Terminated) {
        event->accept();
        return;
    }
    bool close = false;
    grave::ui::runHandler(this, [&] { close = FormClose(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

void TMainForm::StoreMemo() {
    Document.Texts().StoreBox(Document.CurrentPage(), Memo1->lines(), Memo1->paragraphs());
}

void TMainForm::showMemoLines(const QStringList& lines) {
    fillingMemo_ = true;
    Memo1->setLines(lines);
    fillingMemo_ = false;
}

void TMainForm::memoTextChanged() {
    // A paste with the mouse, a drop or an undo from the menu shows at once.
    if (fillingMemo_) return;
    TextSync->Typed();
    grave::ui::runHandler(this, [this] { MakeFileImage(Memo1->lines()); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QString text = keyEvent->text();
        if (text.size() == 1) {
            QChar key = text[0];
            Memo1KeyPress(key);
            if (key.isNull()) return true;
        } else if (text.contains(QChar(grave::kPageHeaderMark))) {
            Memo1->insertText(text);
            return true;
        }
    } else if (watched == Memo1 && event->type() == QEvent::KeyRelease) {
        grave::ui::runHandler(this, [this] { Memo1KeyUp(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::Memo1KeyPress(QChar& Key) {
    // A line starting with "#" would be a page header in the text file.
    if (Key == QChar(grave::kPageHeaderMark)) Key = QChar();
}

void TMainForm::Memo1KeyUp() {
    // A key that changed the text has had it rendered already.
    const QStringList lines = Memo1->lines();
    if (lines != renderedLines_) MakeFileImage(lines);
}

void TMainForm::ScrollBar1Change() {
    // The texts are on disk before the page changes; if they cannot be
    // written, everything but the bar stays on the page being left.
    const auto writeTexts = [this] {
        grave::TextFileMerge merge;
        try {
            merge = syncTexts(true);
            TextSync->SaveWorked();
        } catch (const grave::Error& e) {
            // The first failure stops the page change with its box. Once the
            // status line says the texts are not saved, pages change with the
            // texts held here, and saving is tried again quietly.
            if (TextSync->SaveFailed(e.message())) throw;
        }
        return merge;
    };
    const grave::PageChangeOutcome change =
        Session.ChangePage(ScrollBar1->value(), Memo1->lines(), Memo1->paragraphs(), writeTexts);
    PreviewBox->Buffer().Clear(clBlack32);
    PreviewBox->Repaint();
    showMemoLines(change.lines);
    MakeFileImage(Memo1->lines());
    showSourcePage();
    showPageNumber(change.page);
    // The page left has been written, the page shown comes from the merge.
    if (!change.message.isEmpty() && !grave::ui::terminationRequested())
        grave::ui::showMessage(this, change.message);
}

void TMainForm::showPageNumber(int page) {
    Label1->setText(QStringLiteral("Page: %1").arg(page + 1));
    Label1->adjustSize();
}

void TMainForm::Button1Click() {
    // Stored even when the dialog is then cancelled.
    StoreMemo();
    SaveDialog3.Suggest(grave::suggestedTextFile(Document.PixFileName()));
    if (!SaveDialog3.Execute(this)) return;
    SaveText(SaveDialog3.FileName);
    // Onto text.txt itself it was a save, which may have merged the page on show.
    const int page = Document.CurrentPage();
    if (Memo1->paragraphs() != Document.PageText(page)) {
        showMemoLines(Document.PageText(page));
        MakeFileImage(Memo1->lines());
    }
}

void TMainForm::Button2Click() {
    if (!OpenDialog1.Execute(this)) return;
    // What the file holds is said before anything is replaced; a file
    // without any page text is refused here.
    grave::TextsToLoad load = grave::readTextsToLoad(OpenDialog1.FileName);
    if (!grave::ui::confirmDefaultNo(this, load.question)) return;
    const int pages = load.pagesWithText;
    const QString backup = loadTexts(std::move(load));
    const QString name = QFileInfo(OpenDialog1.FileName).fileName();
    QString message = QStringLiteral("Loaded %1: %2 of %3 pages hold text now.")
                          .arg(name)
                          .arg(pages)
                          .arg(grave::kPageCount);
    if (!backup.isEmpty())
        message += QStringLiteral(
                       " The page texts as they were before are kept as \"%1\": to take the "
                       "load back, load that file with Load Text.")
                       .arg(QDir::toNativeSeparators(backup));
    grave::ui::showMessage(this, message);
}

void TMainForm::Button3Click() {
    writePicture(Document.PageImage());
    // The text of the page just written is on disk with it.
    saveTextsNow();
}

void TMainForm::Button4Click() {
    if (!grave::ui::confirm(this, kOverwriteGameFile)) return;
    if (!OpenDialog3.Execute(this)) return;
    const int page = Document.CurrentPage();
    writeAsking([&](const grave::PageWriteAnswers& answers) {
        return ImportTIM(OpenDialog3.FileName, page, answers);
    });
}

void TMainForm::Button5Click() {
    savePageBmp(Document.PageImage());
}

void TMainForm::Button6Click() {
    // The picture first, so that the question can say what it would lose.
    if (!OpenDialog2.Execute(this)) return;
    TBitmap32 bitmap;
    bitmap.LoadFromFile(OpenDialog2.FileName);
    if (!grave::fitsPage(bitmap)) {
        grave::ui::showMessage(this, grave::wrongPageSizeMessage());
        return;
    }
    writePicture(bitmap);
}

void TMainForm::writePicture(const TBitmap32& picture) {
    // Encoded once, with the palette the file holds for the page now: the
    // question counts what this very write will turn into colour 0.
    const int page = Document.CurrentPage();
    const QByteArray palette = Document.ArchiveFile().PaletteOnDisk(page);
    const grave::PageChange change = Document.EncodePicture(picture, page);
    // Another program gave the page another palette: the list and the
    // overview count against it before the question does.
    if (Document.ArchiveFile().PaletteOnDisk(page) != palette) palettesChanged();
    if (!grave::ui::confirm(this, grave::pageWriteQuestion(change.misses))) return;
    const grave::PageWriteResult result = writeAsking([&](const grave::PageWriteAnswers& answers) {
        return Document.WritePages({change}, answers);
    });
    if (result.written()) showPaletteMisses(result.misses);
}

void TMainForm::Button7Click() {
    savePageBmp(Document.SourceImage());
}

void TMainForm::Button8Click() {
    if (askPageFile(SaveDialog2, QStringLiteral("tim")))
        ExportFileTim(Document.CurrentPage(), SaveDialog2.FileName);
}

void TMainForm::savePageBmp(const TBitmap32& image) {
    if (!askPageFile(SaveDialog1, QStringLiteral("bmp"))) return;
    Document.CheckExport(SaveDialog1.FileName);
    image.SaveToFile(SaveDialog1.FileName);
}

bool TMainForm::askPageFile(TFileDialog& dialog, const QString& suffix) {
    dialog.Suggest(
        grave::suggestedPageFile(Document.PixFileName(), Document.CurrentPage(), suffix));
    return dialog.Execute(this);
}

void TMainForm::Button9Click() {
    if (AboutForm) grave::ui::dialogSeam().showModal(*AboutForm);
}

void TMainForm::UndoWriteClick() {
    stepHistory(true);
}

void TMainForm::RedoWriteClick() {
    stepHistory(false);
}

void TMainForm::stepHistory(bool undo) {
    const int page = undo ? Document.UndoPage() : Document.RedoPage();
    if (page < 0) return;
    StatusLine->clear();
    // The translator sees the page the step changes, whichever was on show.
    goToPage(page);
    const grave::PageWriteResult result =
        writeAsking([this, undo](const grave::PageWriteAnswers& answers) {
            return undo ? Document.Undo(answers) : Document.Redo(answers);
        });
    if (result.written()) StatusLine->setText(result.message);
}

void TMainForm::goToPage(int page) {
    if (page == Document.CurrentPage()) return;
    {
        const QSignalBlocker blocker(ScrollBar1);
        ScrollBar1->setValue(page);
    }
    // The same page change as the bar's own, run here so that a failed one
    // stops the step.
    changePageAsTheBarSays();
}

void TMainForm::changePageAsTheBarSays() {
    try {
        ScrollBar1Change();
    } catch (...) {
        pageChangeFailed();
        throw;
    }
}

void TMainForm::MakeFileImage(const QStringList& TextSrc) {
    Document.RenderText(TextSrc, &PreviewBox->Buffer());
    renderedLines_ = TextSrc;
    PreviewBox->Repaint();
    refreshFindings(TextSrc);
    followInOverview();
}

void TMainForm::LoadFileFromSrc(int FileIndex) {
    Document.DecodePage(FileIndex);
    showSourcePage();
}

void TMainForm::showSourcePage() {
    showEnlarged(Document.SourceImage(), *SrcFileBox);
    // The palettes a write would use, read here rather than at each
    // keystroke.
    Document.ReadPalettesOnDisk();
    palettesChanged();
}

void TMainForm::palettesChanged() {
    // The findings count against this page's palette.
    refreshFindings(renderedLines_);
    followInOverview();
    if (Overview) Overview->ArchiveRead();
}

grave::PageWriteResult TMainForm::ImportFile(const TBitmap32& Bitmap, int FileIndex,
                                             const grave::PageWriteAnswers& Answers) {
    return Document.ImportImage(Bitmap, FileIndex, Answers);
}

grave::PageWriteResult TMainForm::ImportTIM(const QString& TimFileName, int FileIndex,
                                            const grave::PageWriteAnswers& Answers) {
    return Document.ImportTim(TimFileName, FileIndex, Answers);
}

void TMainForm::ExportFileTim(int FileIndex, const QString& TimFileName) {
    Document.ExportTim(FileIndex, TimFileName);
}

void TMainForm::SaveText(const QString& FileName) {
    Document.Texts().SaveAs(FileName);
}

QString TMainForm::LoadText(const QString& FileName) {
    return loadTexts(grave::readTextsToLoad(FileName));
}

QString TMainForm::loadTexts(grave::TextsToLoad load) {
    // The copy kept of the texts as they were holds the last typing too.
    StoreMemo();
    const QString backup = Document.Texts().Replace(std::move(load.texts));
    showMemoLines(Document.PageText(Document.CurrentPage()));
    MakeFileImage(Memo1->lines());
    return backup;
}

void TMainForm::SaveTypedText() {
    grave::PageTextFile& texts = Document.Texts();
    if (!texts.SavePending()) return;
    if (syncingTexts_) {
        TextSync->Postpone();
        return;
    }
    if (!texts.SaveDue(QDateTime::currentMSecsSinceEpoch())) {
        TextSync->Schedule();
        return;
    }
    saveTextsNow();
}

void TMainForm::TextFileChanged() {
    if (syncingTexts_) {
        TextSync->FileTouched();
        return;
    }
    // The box counts as the page's text: unchanged, it takes the file's.
    StoreMemo();
    grave::TextFileMerge merge;
    try {
        merge = syncTexts(false);
    } catch (const grave::Error& e) {
        // A merge that cannot write its result is a failed save like any.
        if (TextSync->SaveFailed(e.message()) && !grave::ui::terminationRequested())
            grave::ui::showError(this, e.message());
        return;
    }
    showTextMerge(merge);
}

void TMainForm::saveTextsNow() {
    StoreMemo();
    grave::TextFileMerge merge;
    try {
        merge = syncTexts(true);
    } catch (const grave::Error& e) {
        if (TextSync->SaveFailed(e.message()) && !grave::ui::terminationRequested())
            grave::ui::showError(this, e.message());
        return;
    }
    TextSync->SaveWorked();
    showTextMerge(merge);
}

grave::TextFileMerge TMainForm::syncTexts(bool save) {
    using grave::EmptiedPages;
    const auto run = [this, save](EmptiedPages emptied) {
        const QDateTime now = QDateTime::currentDateTime();
        return save ? Session.WriteTextFile(now, emptied) : Document.Texts().Merge(now, emptied);
    };
    syncingTexts_ = true;
    const auto done = qScopeGuard([this] { syncingTexts_ = false; });
    if (grave::ui::terminationRequested()) return run(EmptiedPages::Keep);
    grave::TextFileMerge merge = run(EmptiedPages::Ask);
    if (merge.question.isEmpty()) return merge;
    // Keeping the texts of here is the answer that cannot lose anything.
    const bool take = grave::ui::confirmDefaultNo(this, merge.question);
    return run(take ? EmptiedPages::Take : EmptiedPages::Keep);
}

void TMainForm::showTextMerge(const grave::TextFileMerge& merge) {
    const int page = Document.CurrentPage();
    if (merge.took(page)) {
        showMemoLines(Document.PageText(page));
        MakeFileImage(Memo1->lines());
    }
    if (!merge.message.isEmpty() && !grave::ui::terminationRequested())
        grave::ui::showMessage(this, merge.message);
}

void TMainForm::showPaletteMisses(qint64 count) {
    // Such pixels reach the game as colour 0; a translator would otherwise
    // find out only there.
    const QString message = grave::paletteMissMessage(count);
    if (!message.isEmpty()) grave::ui::showMessage(this, message);
}

grave::PageWriteResult TMainForm::writeAsking(
    const std::function<grave::PageWriteResult(const grave::PageWriteAnswers&)>& write) {
    const int current = Document.CurrentPage();
    grave::PageWriteResult result;
    try {
        result = grave::writeAsking(
            write, Document.PixFileName(),
            [this](const grave::PageWriteResult& asked, const QString& question) {
                return grave::pageWriteQuestionDefaultsToNo(asked)
                           ? grave::ui::confirmDefaultNo(this, question)
                           : grave::ui::confirm(this, question);
            });
    } catch (const grave::Error&) {
        // The archive in memory is the file again; so is the screen.
        LoadFileFromSrc(current);
        throw;
    }
    const grave::PageWriteNotice notice =
        grave::pageWriteNotice(result, current, Document.PixFileName());
    if (notice.showPageAgain) LoadFileFromSrc(current);
    grave::ui::showNotice(this, notice);
    return result;
}

void TMainForm::updateUndoActions() {
    const QUndoStack& stack = Document.UndoStack();
    UndoWriteAction->setEnabled(stack.canUndo());
    RedoWriteAction->setEnabled(stack.canRedo());
    UndoWriteAction->setText(stack.canUndo() ? QStringLiteral("Undo ") + stack.undoText()
                                             : QStringLiteral("Undo page write"));
    RedoWriteAction->setText(stack.canRedo() ? QStringLiteral("Redo ") + stack.redoText()
                                             : QStringLiteral("Redo page write"));
}

void TMainForm::setUpFindings() {
    Findings = new PageFindingsModel(this);
    FindingsList = new QListView(this);
    FindingsList->setGeometry(layout::FindingsList);
    FindingsList->setModel(Findings);
    FindingsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FindingsList->setWordWrap(true);
    FindingsList->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(Button9, FindingsList);
    const auto click = [this](const QModelIndex& index) {
        grave::ui::runHandler(this, [&] { FindingsListClick(index); });
    };
    connect(FindingsList, &QListView::clicked, this, click);
    connect(FindingsList, &QListView::activated, this, click);
    TextMarks = new PageTextMarks(Memo1);
    Spelling = new PageSpelling(Memo1, TextMarks, grave::ownWordsPath(TextFileName()));
    connect(Spelling, &PageSpelling::spellingChanged, this,
            [this] { refreshFindings(renderedLines_); });
    StatusLine = new QLabel(this);
    StatusLine->setGeometry(layout::StatusLine);
}

void TMainForm::refreshFindings(const QStringList& lines) {
    if (!Document.HasArchive()) return;
    const int page = Document.CurrentPage();
    // Against the palette a write of the page uses, as the overview counts.
    const grave::PageFindings findings =
        grave::boxFindings(page, lines, Document.Font(), Document.PageImage(),
                           grave::PageBytesPalette(Document.ArchiveFile().PaletteOnDisk(page)),
                           Spelling->findings(page));
    // Every caller renders the box's own lines; where they stand in its
    // blocks is needed only when there is something to mark or unmark.
    // Marked line by line, listed a run at a time; unknown words are marked
    // by the spelling.
    const std::vector<grave::TextMark> marks = grave::textMarks(findings.lossesByLine, lines);
    if (!marks.empty() || TextMarks->hasMarks()) {
        std::vector<PageTextBox::LinePlace> places;
        const QStringList shown = Memo1->lines(&places);
        TextMarks->setMarks(shown == lines ? marks : grave::textMarks(findings.lossesByLine, shown),
                            places);
    }
    Findings->setFindings(findings);
}

void TMainForm::FindingsListClick(const QModelIndex& index) {
    const grave::Finding* finding = Findings->findingAt(index.row());
    if (!finding || finding->line <= 0) return;
    // A missing glyph or an unknown word is selected; other findings are
    // about the whole line.
    const bool selects = finding->kind == grave::FindingKind::MissingGlyph ||
                         finding->kind == grave::FindingKind::UnknownWord;
    Memo1->goToLine(finding->line, selects ? finding->column : -1, finding->length);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ShowOverview() {
    if (!Overview) {
        Overview = new PageOverviewWindow(Document, this);
        followInOverview();
        connect(Overview, &PageOverviewWindow::PageChosen, this, [this](int page) {
            grave::ui::runHandler(this, [&] { OverviewPageChosen(page); });
        });
    }
    Overview->show();
    Overview->raise();
    Overview->activateWindow();
}

void TMainForm::followInOverview() {
    // The page as just rendered and checked, so that the overview does
    // neither again.
    if (Overview)
        Overview->FollowLines(Document.CurrentPage(), renderedLines_, &Document.PageImage(),
                              Findings->lossCount());
}

void TMainForm::OverviewPageChosen(int page) {
    ScrollBar1->setValue(page);
    raise();
    activateWindow();
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::FitLines() {
    // Each paragraph is one text, broken as gravetool fit breaks a line of
    // the text file, not the screen lines the box wraps it into.
    Memo1->replaceLines(grave::fitPageLines(Memo1->paragraphs(), Document.Font()));
}

void TMainForm::GoToPageClick() {
    grave::ui::IntegerRequest request;
    request.caption = QStringLiteral("Go to page");
    request.label = QStringLiteral("Page (1 to %1):").arg(grave::kPageCount);
    request.value = Document.CurrentPage() + 1;
    request.minimum = 1;
    request.maximum = grave::kPageCount;
    const std::optional<int> page = grave::ui::dialogSeam().askInteger(this, request);
    // The bar reports the new position, and the page changes as a click
    // on it would change it.
    if (page) ScrollBar1->setValue(*page - 1);
}

void TMainForm::pageChangeFailed() {
    // One click gives one error box, and a dragged thumb is let go.
    ScrollBar1->EndPress();
    // Back on the page on show; not a page change of its own.
    const QSignalBlocker blocker(ScrollBar1);
    ScrollBar1->setValue(Document.CurrentPage());
}

#include "MainUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "AboutUnit.h"
#include "close_on_signals.h"
#include "dialogs.h"
#include "error.h"
#include "form_style.h"
#include "last_page_file.h"
#include "page_findings.h"
#include "page_findings_model.h"
#include "page_fit.h"
#include "page_overview_window.h"
#include "page_renderer.h"
#include "page_spelling.h"
#include "page_text_box.h"
#include "page_text_marks.h"
#include "spell_checker.h"

using grave::ui::FileDialogKind;

namespace {

const QString kOverwriteGameFile = QStringLiteral("Do you really want to overwrite the game file?");

QPushButton* makeButton(QWidget* parent, const char* caption, int left, int top, int width) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setGeometry(left, top, width, 25);
    button->setAutoDefault(false);
    return button;
}

TPaintBox32* makePaintBox(QWidget* parent, int left, int top) {
    auto* box = new TPaintBox32(parent);
    box->setGeometry(left, top, grave::kPreviewWidth, grave::kPreviewHeight);
    box->setFocusPolicy(Qt::NoFocus);
    box->Buffer().SetSize(grave::kPreviewWidth, grave::kPreviewHeight);
    box->Buffer().Clear(clBlack32);
    return box;
}

// Every pixel of `image` as a 2 x 2 block of `box`'s back buffer.
void showEnlarged(const TBitmap32& image, TPaintBox32& box) {
    image.DrawTo(box.Buffer(), box.Buffer().BoundsRect(), image.BoundsRect());
    box.Repaint();
}

// What a key does to the page bar: the arrows move by one page, Page Up
// and Page Down too, Home and End go to the first and the last page.
std::optional<QAbstractSlider::SliderAction> scrollKeyAction(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            return QAbstractSlider::SliderSingleStepSub;
        case Qt::Key_Right:
        case Qt::Key_Down:
            return QAbstractSlider::SliderSingleStepAdd;
        case Qt::Key_PageUp:
            return QAbstractSlider::SliderPageStepSub;
        case Qt::Key_PageDown:
            return QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_Home:
            return QAbstractSlider::SliderToMinimum;
        case Qt::Key_End:
            return QAbstractSlider::SliderToMaximum;
        default:
            return std::nullopt;
    }
}

}  // namespace

grave::ProgramCommandLine parseGlyphaneCommandLine(const QStringList& arguments) {
    return grave::parseProgramCommandLine(
        arguments, QStringLiteral("Glyphane"), QStringLiteral("ARCHIVE"),
        QStringLiteral("Usage: Glyphane [ARCHIVE]\n"
                       "\n"
                       "Edit the page texts of Gravemoor's page archive (ZERAD.PIX) and write the\n"
                       "pages rendered from them into it.\n"
                       "\n"
                       "  ARCHIVE         The page archive to open. Without it, or when it cannot\n"
                       "                  be read, Glyphane asks for one.\n"
                       "  -h, --help      Show this text.\n"
                       "  -v, --version   Show the version.\n"
                       "\n"
                       "The font (font/font.txt) and the page texts (text.txt) are kept in the\n"
                       "program's folder; only one Glyphane at a time runs on it.\n"));
}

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
    setWindowTitle(QString::fromLatin1(GlyphaneTitle));
    setFont(grave::ui::formFont());
    setFixedSize(1081, 656);

    Label1 = new QLabel(QStringLiteral("Page: 1"), this);
    Label1->move(8, 8);
    Label1->adjustSize();
    PreviewBox = makePaintBox(this, 8, 31);
    Button5 = makeButton(this, "Save BMP", 428, 488, 92);
    SrcFileBox = makePaintBox(this, 560, 31);
    // A click on the archive's page makes Ctrl+Z there the archive's undo.
    SrcFileBox->setFocusPolicy(Qt::ClickFocus);
    Button7 = makeButton(this, "Export BMP", 968, 447, 105);
    Button8 = makeButton(this, "Export TIM", 857, 447, 105);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setGeometry(63, 8, 1009, 17);
    ScrollBar1->setRange(0, grave::kPageCount - 1);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(1);
    ScrollBar1->setFocusPolicy(Qt::StrongFocus);
    Memo1 = new PageTextBox(this);
    Memo1->setGeometry(8, 421, 414, 228);
    QFont memoFont(QStringLiteral("Liberation Sans"));
    memoFont.setPixelSize(16);
    Memo1->setFont(memoFont);
    Button1 = makeButton(this, "Save Text", 428, 421, 92);
    Button2 = makeButton(this, "Load Text", 428, 447, 92);
    Button3 = makeButton(this, ">", 526, 207, 28);
    Button4 = makeButton(this, "Import TIM", 857, 421, 105);
    Button6 = makeButton(this, "Import BMP", 968, 421, 105);
    Button9 = makeButton(this, "?", 1048, 624, 25);

    QWidget* const tabOrder[] = {PreviewBox, Button5, SrcFileBox, Button7, Button8,
                                 ScrollBar1, Memo1,   Button1,    Button2, Button3,
                                 Button4,    Button6, Button9};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    const auto handle = [this](void (TMainForm::*handler)()) {
        return grave::ui::handlerSlot(this, handler);
    };
    connect(Button1, &QPushButton::clicked, this, handle(&TMainForm::Button1Click));
    connect(Button2, &QPushButton::clicked, this, handle(&TMainForm::Button2Click));
    connect(Button3, &QPushButton::clicked, this, handle(&TMainForm::Button3Click));
    connect(Button4, &QPushButton::clicked, this, handle(&TMainForm::Button4Click));
    connect(Button5, &QPushButton::clicked, this, handle(&TMainForm::Button5Click));
    connect(Button6, &QPushButton::clicked, this, handle(&TMainForm::Button6Click));
    connect(Button7, &QPushButton::clicked, this, handle(&TMainForm::Button7Click));
    connect(Button8, &QPushButton::clicked, this, handle(&TMainForm::Button8Click));
    connect(Button9, &QPushButton::clicked, this, handle(&TMainForm::Button9Click));
    // Every position the bar reports, also each one passed while its thumb
    // is dragged, is a page change of its own.
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] {
        grave::ui::runHandler(this, [this] {
            try {
                ScrollBar1Change();
            } catch (...) {
                pageChangeFailed();
                throw;
            }
        });
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TMainForm::memoTextChanged);
    SaveTimer = new QTimer(this);
    SaveTimer->setSingleShot(true);
    SaveTimer->setInterval(int(grave::PageTextFile::kSaveDelayMs));
    connect(SaveTimer, &QTimer::timeout, this, handle(&TMainForm::SaveTypedText));
    TextFileWatcher = new QFileSystemWatcher(this);
    MergeTimer = new QTimer(this);
    MergeTimer->setSingleShot(true);
    // A program that writes in several steps has usually finished by then.
    MergeTimer->setInterval(300);
    connect(MergeTimer, &QTimer::timeout, this, handle(&TMainForm::TextFileChanged));
    const auto textFileTouched = [this] {
        // A rename over the file ends the watch on the old one.
        const QString path = TextFileName();
        if (!TextFileWatcher->files().contains(path) && QFileInfo::exists(path))
            TextFileWatcher->addPath(path);
        MergeTimer->start();
    };
    connect(TextFileWatcher, &QFileSystemWatcher::fileChanged, this, textFileTouched);
    connect(TextFileWatcher, &QFileSystemWatcher::directoryChanged, this, textFileTouched);

    // Page writes are undone from anywhere but the text box, where the same
    // keys stay the box's own undo of typing (it takes them first).
    UndoWriteAction = new QAction(SrcFileBox);
    RedoWriteAction = new QAction(SrcFileBox);
    SrcFileBox->addAction(UndoWriteAction);
    SrcFileBox->addAction(RedoWriteAction);
    SrcFileBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(UndoWriteAction, &QAction::triggered, this, handle(&TMainForm::UndoWriteClick));
    connect(RedoWriteAction, &QAction::triggered, this, handle(&TMainForm::RedoWriteClick));
    const auto pageWriteKey = [this](QKeySequence keys, void (TMainForm::*handler)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, handler] {
            // Should the box not have taken the keys, they are still its own.
            if (Memo1->hasFocus()) {
                if (handler == &TMainForm::UndoWriteClick)
                    Memo1->undo();
                else
                    Memo1->redo();
                return;
            }
            grave::ui::runHandler(this, [this, handler] { (this->*handler)(); });
        });
    };
    pageWriteKey(QKeySequence(Qt::CTRL | Qt::Key_Z), &TMainForm::UndoWriteClick);
    pageWriteKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TMainForm::RedoWriteClick);
    connect(&Document.UndoStack(), &QUndoStack::indexChanged, this, &TMainForm::updateUndoActions);
    updateUndoActions();
    Memo1->installEventFilter(this);
    ScrollBar1->installEventFilter(this);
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
    const int page =
        grave::readLastPage(grave::lastPageFileName(AppDir), Document.PixFileName()).value_or(0);
    Document.SetCurrentPage(page);
    if (page != 0) {
        const QSignalBlocker blocker(ScrollBar1);
        ScrollBar1->setValue(page);
        Label1->setText(QStringLiteral("Page: %1").arg(page + 1));
        Label1->adjustSize();
    }
    LoadFileFromSrc(Document.CurrentPage());
    loadPageTexts();
    watchTextFile();
}

void TMainForm::watchTextFile() {
    if (!Session.KeepsTexts()) return;
    TextFileWatcher->addPath(AppDir);
    if (QFileInfo::exists(TextFileName())) TextFileWatcher->addPath(TextFileName());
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
    const grave::CloseOutcome outcome = Session.Close(Memo1->lines());
    if (outcome.result == grave::CloseOutcome::Result::WriteFailed)
        grave::ui::showError(this, outcome.message);
    // A signal closes without a box that nobody would answer.
    if (!outcome.notice.isEmpty() && !grave::ui::terminationRequested())
        grave::ui::showMessage(this, outcome.notice);
    // A user who cannot remove the cause must still be able to leave.
    const bool close =
        outcome.question.isEmpty() || grave::ui::confirmDefaultNo(this, outcome.question);
    if (close) {
        SaveTimer->stop();
        MergeTimer->stop();
        TextFileWatcher->removePaths(TextFileWatcher->files() + TextFileWatcher->directories());
        rememberPage();
        Session.Release();
    }
    return close;
}

void TMainForm::rememberPage() {
    if (!Document.HasArchive()) return;
    try {
        grave::writeLastPage(grave::lastPageFileName(AppDir), Document.PixFileName(),
                             Document.CurrentPage());
    } catch (const grave::Error&) {
        // Only a convenience: the window then opens on page 1 next time.
    }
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
    Document.Texts().Store(Document.CurrentPage(), Memo1->lines());
}

void TMainForm::showMemoLines(const QStringList& lines) {
    fillingMemo_ = true;
    Memo1->setLines(lines);
    fillingMemo_ = false;
}

void TMainForm::memoTextChanged() {
    // A paste with the mouse, a drop or an undo from the menu shows at once.
    if (fillingMemo_) return;
    Document.Texts().Typed(QDateTime::currentMSecsSinceEpoch());
    SaveTimer->start();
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
    } else if (watched == ScrollBar1 && event->type() == QEvent::KeyPress) {
        // Qt's scroll bar takes its keys the wrong way round (Right goes to
        // the page before) since it inverts its controls for the wheel.
        const std::optional<QAbstractSlider::SliderAction> action =
            scrollKeyAction(static_cast<QKeyEvent*>(event)->key());
        if (action) {
            ScrollBar1->triggerAction(*action);
            return true;
        }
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
    StoreMemo();
    const grave::TextFileMerge merge = Session.WriteTextFile();
    const int page = ScrollBar1->value();
    Document.SetCurrentPage(page);
    Document.ClearPageImage();
    PreviewBox->Buffer().Clear(clBlack32);
    PreviewBox->Repaint();
    showMemoLines(Document.PageText(page));
    MakeFileImage(Memo1->lines());
    LoadFileFromSrc(page);
    Label1->setText(QStringLiteral("Page: %1").arg(page + 1));
    Label1->adjustSize();
    // The page left has been written, the page shown comes from the merge.
    if (!merge.message.isEmpty() && !grave::ui::terminationRequested())
        grave::ui::showMessage(this, merge.message);
}

void TMainForm::Button1Click() {
    // Stored even when the dialog is then cancelled.
    StoreMemo();
    SaveDialog3.Suggest(grave::suggestedTextFile(Document.PixFileName()));
    if (!SaveDialog3.Execute(this)) return;
    SaveText(SaveDialog3.FileName);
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
                       " text.txt as it was before is kept as \"%1\": to take the load back, "
                       "load that file with Load Text.")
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
    SaveDialog1.Suggest(grave::suggestedPageFile(Document.PixFileName(), Document.CurrentPage(),
                                                 QStringLiteral("bmp")));
    if (!SaveDialog1.Execute(this)) return;
    Document.PageImage().SaveToFile(SaveDialog1.FileName);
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
    SaveDialog1.Suggest(grave::suggestedPageFile(Document.PixFileName(), Document.CurrentPage(),
                                                 QStringLiteral("bmp")));
    if (!SaveDialog1.Execute(this)) return;
    Document.SourceImage().SaveToFile(SaveDialog1.FileName);
}

void TMainForm::Button8Click() {
    SaveDialog2.Suggest(grave::suggestedPageFile(Document.PixFileName(), Document.CurrentPage(),
                                                 QStringLiteral("tim")));
    if (!SaveDialog2.Execute(this)) return;
    ExportFileTim(Document.CurrentPage(), SaveDialog2.FileName);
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
    const QString backup = Document.Texts().Replace(std::move(load.texts));
    showMemoLines(Document.PageText(Document.CurrentPage()));
    MakeFileImage(Memo1->lines());
    return backup;
}

void TMainForm::SaveTypedText() {
    grave::PageTextFile& texts = Document.Texts();
    if (!texts.SavePending()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!texts.SaveDue(now)) {
        SaveTimer->start(int(texts.SaveDueAt() - now));
        return;
    }
    saveTextsNow();
}

void TMainForm::TextFileChanged() {
    const QString path = TextFileName();
    if (!TextFileWatcher->files().contains(path) && QFileInfo::exists(path))
        TextFileWatcher->addPath(path);
    // The box counts as the page's text: unchanged, it takes the file's.
    StoreMemo();
    showTextMerge(Document.Texts().Merge());
}

void TMainForm::saveTextsNow() {
    StoreMemo();
    showTextMerge(Session.WriteTextFile());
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
    using grave::PageWriteStatus;
    const int current = Document.CurrentPage();
    grave::PageWriteResult result;
    try {
        result = grave::writeAsking(
            write, Document.PixFileName(),
            [this](const grave::PageWriteResult& asked, const QString& question) {
                // A foreign file is more likely a mistake than a tool's header.
                return asked.status == PageWriteStatus::ForeignTim
                           ? grave::ui::confirmDefaultNo(this, question)
                           : grave::ui::confirm(this, question);
            });
    } catch (const grave::Error&) {
        // The archive in memory is the file again; so is the screen.
        LoadFileFromSrc(current);
        throw;
    }
    switch (result.status) {
        case PageWriteStatus::WrongImageSize:
            grave::ui::showMessage(this, grave::wrongPageSizeMessage());
            break;
        case PageWriteStatus::ArchiveRefused:
        case PageWriteStatus::Locked:
            grave::ui::showError(this, grave::pageWriteRefusal(result, Document.PixFileName()));
            break;
        case PageWriteStatus::ChangedOnDisk:
        case PageWriteStatus::Written:
            // The archive in memory now holds the page as the file does.
            if (result.page == current) LoadFileFromSrc(current);
            break;
        case PageWriteStatus::ForeignTim:
        case PageWriteStatus::NothingToDo:
            break;
    }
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
    FindingsList->setGeometry(560, 480, 513, 136);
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
    // Up to the "Pages" button beside "?".
    StatusLine->setGeometry(560, 624, 422, 25);
}

void TMainForm::setUpKeys() {
    const auto makeAction = [this](const char* text, const QKeySequence& key,
                                   std::function<void()> slot) {
        auto* action = new QAction(QString::fromLatin1(text), this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, std::move(slot));
        return action;
    };
    FitLinesAction = makeAction("Fit lines to the page", QKeySequence(Qt::ALT | Qt::Key_Q),
                                [this] { grave::ui::runHandler(this, [this] { FitLines(); }); });
    Memo1->addContextAction(FitLinesAction);
    // The bar's own steps, so that the page change runs as a click runs it.
    NextPageAction = makeAction("Next page", QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] {
        ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    PreviousPageAction =
        makeAction("Previous page", QKeySequence(Qt::CTRL | Qt::Key_PageUp),
                   [this] { ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    GoToPageAction = makeAction("Go to page", QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        grave::ui::runHandler(this, [this] { GoToPageClick(); });
    });
    WritePageAction = makeAction("Write the page", QKeySequence(Qt::CTRL | Qt::Key_Return),
                                 [this] { Button3->click(); });
    OverviewAction = makeAction("Pages overview", QKeySequence(Qt::Key_F2), [this] {
        grave::ui::runHandler(this, [this] { ShowOverview(); });
    });
    // In the free room left of "?", so that nothing else moves.
    PagesButton = makeButton(this, "Pages", 988, 624, 55);
    PagesButton->setToolTip(
        QStringLiteral("All pages at a glance (%1)")
            .arg(OverviewAction->shortcut().toString(QKeySequence::NativeText)));
    connect(PagesButton, &QPushButton::clicked, OverviewAction, &QAction::trigger);
    setTabOrder(FindingsList, PagesButton);
    Button3->setToolTip(QStringLiteral("Write the page on the left into the game file (%1)")
                            .arg(WritePageAction->shortcut().toString(QKeySequence::NativeText)));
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
    std::vector<PageTextBox::LinePlace> places;
    const QStringList lines = Memo1->lines(&places);
    if (std::size_t(finding->line) > places.size()) return;
    const PageTextBox::LinePlace& place = places[std::size_t(finding->line - 1)];
    const QTextBlock block = Memo1->document()->findBlockByNumber(place.block);
    QTextCursor cursor(block);
    const int lineStart = block.position() + place.start;
    cursor.setPosition(lineStart);
    const QString& line = lines[finding->line - 1];
    const bool selects = finding->kind == grave::FindingKind::MissingGlyph ||
                         finding->kind == grave::FindingKind::UnknownWord;
    if (selects && finding->column >= 0 && finding->column + finding->length <= line.size()) {
        cursor.setPosition(lineStart + finding->column);
        cursor.setPosition(lineStart + finding->column + finding->length, QTextCursor::KeepAnchor);
    }
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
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
    const QStringList fitted = grave::fitPageLines(Memo1->paragraphs(), Document.Font());
    const QString text = PageTextBox::textOf(fitted);
    if (text == Memo1->toPlainText()) return;
    // One edit block: one step of the box's own undo takes it back whole.
    QTextCursor cursor(Memo1->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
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
    // An arrow held down repeats on a timer that runs on while the error box
    // is up, and each repeat would fail again with a box of its own. Ending
    // the press as the user's release would stops it, and lets go of a
    // dragged thumb.
    QSignalBlocker blocker(ScrollBar1);
    const QPointF centre = QRectF(ScrollBar1->rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, ScrollBar1->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ScrollBar1, &release);
    ScrollBar1->setSliderDown(false);
    // Back on the page on show; not a page change of its own.
    ScrollBar1->setValue(Document.CurrentPage());
}

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShortcut>

#include "MainUnit.h"
#include "dialogs.h"
#include "form_style.h"
#include "main_form_layout.h"
#include "page_bar.h"
#include "page_renderer.h"
#include "page_text_box.h"

// The window's controls and keys as they stand, apart from what they do.

namespace {

namespace layout = glyphane_layout;
using grave::ui::makeButton;

TPaintBox32* makePaintBox(QWidget* parent, const QRect& place) {
    auto* box = new TPaintBox32(parent);
    box->setGeometry(place);
    box->setFocusPolicy(Qt::NoFocus);
    box->Buffer().SetSize(grave::kPreviewWidth, grave::kPreviewHeight);
    box->Buffer().Clear(clBlack32);
    return box;
}

}  // namespace

void TMainForm::createControls() {
    setWindowTitle(QString::fromLatin1(GlyphaneTitle));
    setFont(grave::ui::formFont());
    setFixedSize(layout::Form);

    Label1 = new QLabel(QStringLiteral("Page: 1"), this);
    Label1->move(layout::Label1);
    Label1->adjustSize();
    PreviewBox = makePaintBox(this, layout::PreviewBox);
    Button5 = makeButton(this, "Save BMP", layout::Button5);
    SrcFileBox = makePaintBox(this, layout::SrcFileBox);
    // A click on the archive's page makes Ctrl+Z there the archive's undo.
    SrcFileBox->setFocusPolicy(Qt::ClickFocus);
    Button7 = makeButton(this, "Export BMP", layout::Button7);
    Button8 = makeButton(this, "Export TIM", layout::Button8);
    ScrollBar1 = new PageBar(grave::kPageCount, this);
    ScrollBar1->setGeometry(layout::ScrollBar1);
    Memo1 = new PageTextBox(this);
    Memo1->setGeometry(layout::Memo1);
    QFont memoFont(QStringLiteral("Liberation Sans"));
    memoFont.setPixelSize(16);
    Memo1->setFont(memoFont);
    Button1 = makeButton(this, "Save Text", layout::Button1);
    Button2 = makeButton(this, "Load Text", layout::Button2);
    Button3 = makeButton(this, ">", layout::Button3);
    Button4 = makeButton(this, "Import TIM", layout::Button4);
    Button6 = makeButton(this, "Import BMP", layout::Button6);
    Button9 = makeButton(this, "?", layout::Button9);

    QWidget* const tabOrder[] = {PreviewBox, Button5, SrcFileBox, Button7, Button8,
                                 ScrollBar1, Memo1,   Button1,    Button2, Button3,
                                 Button4,    Button6, Button9};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
}

void TMainForm::setUpKeys() {
    const auto handle = [this](void (TMainForm::*handler)()) {
        return grave::ui::handlerSlot(this, handler);
    };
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
    PagesButton = grave::ui::makeButton(this, "Pages", layout::PagesButton);
    PagesButton->setToolTip(
        QStringLiteral("All pages at a glance (%1)")
            .arg(OverviewAction->shortcut().toString(QKeySequence::NativeText)));
    connect(PagesButton, &QPushButton::clicked, OverviewAction, &QAction::trigger);
    setTabOrder(FindingsList, PagesButton);
    Button3->setToolTip(QStringLiteral("Write the page on the left into the game file (%1)")
                            .arg(WritePageAction->shortcut().toString(QKeySequence::NativeText)));
}

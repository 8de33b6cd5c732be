#include <QLineEdit>

#include "MainUnit.h"
#include "dialogs.h"
#include "find_bar.h"
#include "main_form_layout.h"
#include "page_text_box.h"

// The find bar: matches in the page texts, found by the core's text search
// and shown in the text box.

namespace {

namespace layout = glyphane_layout;

}  // namespace

void TMainForm::setUpFindBar() {
    SearchBar = new FindBar(this);
    const auto handle = [this](void (TMainForm::*handler)()) {
        return grave::ui::handlerSlot(this, handler);
    };
    connect(SearchBar, &FindBar::closeRequested, this, handle(&TMainForm::CloseFindBar));
    connect(SearchBar, &FindBar::nextRequested, this,
            [this] { runKeyCommand(WindowCommand::FindNext); });
    connect(SearchBar, &FindBar::previousRequested, this,
            [this] { runKeyCommand(WindowCommand::FindPrevious); });
}

void TMainForm::ShowFindBar(bool withReplace) {
    const int height = FindBar::heightFor(withReplace);
    QRect box = layout::Memo1;
    box.setHeight(box.height() - height - layout::FindBarGap);
    Memo1->setGeometry(box);
    SearchBar->setGeometry(layout::FindBarLeft, box.bottom() + 1 + layout::FindBarGap,
                           layout::FindBarWidth, height);
    SearchBar->open(withReplace);
    SearchBar->raise();
}

void TMainForm::CloseFindBar() {
    SearchBar->hide();
    Memo1->setGeometry(layout::Memo1);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::runFindCommand(WindowCommand command) {
    using C = WindowCommand;
    switch (command) {
        case C::Find:
            ShowFindBar(false);
            break;
        case C::Replace:
            ShowFindBar(true);
            break;
        case C::CloseFind:
            CloseFindBar();
            break;
        default:
            break;
    }
}

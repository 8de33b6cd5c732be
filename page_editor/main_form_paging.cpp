#include <QLabel>
#include <QSignalBlocker>

#include "MainUnit.h"
#include "page_bar.h"

// The page number, and a page change run or undone by the window itself.

void TMainForm::showPageNumber(int page) {
    Label1->setText(QStringLiteral("Page: %1").arg(page + 1));
    Label1->adjustSize();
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

void TMainForm::pageChangeFailed() {
    // One click gives one error box, and a dragged thumb is let go.
    ScrollBar1->EndPress();
    // Back on the page on show; not a page change of its own.
    const QSignalBlocker blocker(ScrollBar1);
    ScrollBar1->setValue(Document.CurrentPage());
}

#include "page_bar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <optional>

#include "window_keys.h"

namespace {

// What a key of the window's table does to the page bar. The bar's page
// step is one page, as its single step is.
std::optional<QAbstractSlider::SliderAction> scrollKeyAction(int key) {
    const std::optional<WindowCommand> command =
        commandOfKey(KeyScope::PageBar, QKeyCombination(Qt::Key(key)));
    if (!command) return std::nullopt;
    switch (*command) {
        case WindowCommand::BarStepBack:
            return QAbstractSlider::SliderSingleStepSub;
        case WindowCommand::BarStepOn:
            return QAbstractSlider::SliderSingleStepAdd;
        case WindowCommand::BarFirstPage:
            return QAbstractSlider::SliderToMinimum;
        case WindowCommand::BarLastPage:
            return QAbstractSlider::SliderToMaximum;
        default:
            return std::nullopt;
    }
}

}  // namespace

PageBar::PageBar(int pageCount, QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(0, pageCount - 1);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
}

void PageBar::EndPress() {
    const QSignalBlocker blocker(this);
    const QPointF centre = QRectF(rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
    setSliderDown(false);
}

void PageBar::keyPressEvent(QKeyEvent* event) {
    const std::optional<SliderAction> action = scrollKeyAction(event->key());
    if (!action) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    triggerAction(*action);
    event->accept();
}

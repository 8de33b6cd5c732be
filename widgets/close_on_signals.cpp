#include "close_on_signals.h"

#include <QApplication>
#include <QTimer>

namespace grave::ui {
namespace {

bool requested = false;

// Cancels the dialog on top, and the next one after its event loop has
// ended, until none is open; then closes the window.
void closeSoon(const QPointer<QWidget>& window, int triesLeft) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (triesLeft > 0)
            QTimer::singleShot(50, QApplication::instance(),
                               [window, triesLeft] { closeSoon(window, triesLeft - 1); });
        return;
    }
    if (window) window->close();
}

}  // namespace

CloseOnSignals::CloseOnSignals() : signals_([this](int) { onSignal(); }) {
    requested = false;
}

CloseOnSignals::~CloseOnSignals() {
    requested = false;
}

void CloseOnSignals::SetWindow(QWidget* window) {
    window_ = window;
    if (requested) QTimer::singleShot(0, window, [target = window_] { closeSoon(target, 100); });
}

void CloseOnSignals::onSignal() {
    requested = true;
    closeSoon(window_, 100);
}

bool terminationRequested() {
    return requested;
}

}  // namespace grave::ui

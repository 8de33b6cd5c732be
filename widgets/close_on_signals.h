#pragma once

#include <QPointer>
#include <QWidget>

#include "termination_signals.h"

namespace grave::ui {

// Ends the program on SIGTERM, SIGINT or SIGHUP (kill, Ctrl+C, the end of
// the session) as its user would: a dialog open at the time is cancelled,
// so the command that opened it ends as on Cancel, and then the window is
// closed as by its user, with everything its close does first (saving,
// asking). Before the window is set, while start-up runs, start-up stops
// at its next step: it asks terminationRequested(). Create it after the
// application object, before the window; one at a time.
class CloseOnSignals {
  public:
    CloseOnSignals();
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

    // The window a signal closes once start-up is over; closed at once when
    // a signal came before.
    void SetWindow(QWidget* window);

  private:
    void onSignal();

    QPointer<QWidget> window_;
    TerminationSignals signals_;
};

// True once one of those signals has arrived.
bool terminationRequested();

}  // namespace grave::ui

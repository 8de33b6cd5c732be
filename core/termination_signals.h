#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace grave {

// Brings SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of the session)
// into the event loop, so that a program can end as its user would end it
// instead of dying with unsaved work. The signal handler only writes the
// signal's number to a pipe; a QSocketNotifier on the other end calls
// `onSignal` from the event loop. One at a time per process; the signals'
// previous handlers come back when it is destroyed.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void readSignals();

    std::function<void(int)> onSignal_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace grave

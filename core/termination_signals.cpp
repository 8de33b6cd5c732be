#include "termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <iterator>

#include "error.h"

namespace grave {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(kSignals)];
// The pipe's write end, for the handler; -1 while no instance exists.
volatile sig_atomic_t signalWriteFd = -1;

void onSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full pipe drops the byte, and
    // one byte already waiting does the same work.
    if (signalWriteFd >= 0) {
        const ssize_t written = ::write(signalWriteFd, &number, 1);
        (void)written;
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> handler)
    : onSignal_(std::move(handler)) {
    if (signalWriteFd >= 0)
        throw Error(QStringLiteral("The termination signals are already taken"));
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error(QStringLiteral("Cannot watch for termination signals: ") +
                    qt_error_string(errno));
    signalWriteFd = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readSignals(); });
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &previousActions[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previousActions[i], nullptr);
    signalWriteFd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void TerminationSignals::readSignals() {
    unsigned char numbers[16];
    const ssize_t count = ::read(fds_[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i) onSignal_(numbers[i]);
}

}  // namespace grave

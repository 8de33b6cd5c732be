#include "termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <vector>

#include "error.h"

namespace {

TEST(TerminationSignalsTest, EachSignalArrivesInTheEventLoopAndTheOldHandlersComeBack) {
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    std::vector<int> received;
    {
        grave::TerminationSignals watch([&](int signal) { received.push_back(signal); });
        EXPECT_THROW(grave::TerminationSignals([](int) {}), grave::Error);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const std::size_t seen = received.size();
            ASSERT_EQ(raise(signal), 0);
            // Nothing runs inside the handler; the loop delivers it.
            EXPECT_EQ(received.size(), seen);
            const QDeadlineTimer deadline(10000);
            while (received.empty() || received.back() != signal) {
                ASSERT_FALSE(deadline.hasExpired()) << "signal " << signal;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            }
        }
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace

// Ctrl+C and SIGTERM reach the main thread as a call, through a pipe the handler writes to, and the handling the
// program had before comes back when the catcher goes. The whole program on a signal: quit-signal-test.sh.
#include "Quillmark/UI/Shell/QuitSignals.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

namespace qm::testing {
namespace {

/// Runs the main thread's events a bounded number of times, until `done` holds.
template <typename Done> bool quitSignalsSettle(Done done) {
    for (int i = 0; i < 100 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

volatile std::sig_atomic_t earlierHandlerRan = 0;
extern "C" void quitSignalsEarlierHandler(int) {
    earlierHandlerRan = 1;
}

TEST(QuitSignalsTest, EachSignalIsOneCallOnTheMainThread) {
    for (const int signal : {SIGINT, SIGTERM}) {
        QuitSignals catcher;
        int calls = 0;
        catcher.onSignal = [&calls] { ++calls; };
        ASSERT_TRUE(catcher.install()) << signal;
        EXPECT_EQ(calls, 0);
        std::raise(signal); // caught: the test goes on
        EXPECT_EQ(calls, 0) << "nothing runs inside the handler";
        EXPECT_TRUE(quitSignalsSettle([&] { return calls > 0; })) << signal;
        EXPECT_EQ(calls, 1) << signal;

        // A burst read at once is one call; a later signal is another.
        std::raise(signal);
        std::raise(signal);
        quitSignalsSettle([&] { return calls > 1; });
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 2) << signal;
    }
}

TEST(QuitSignalsTest, TheEarlierHandlingComesBackAndOnlyOneCatches) {
    struct sigaction earlier {};
    earlier.sa_handler = quitSignalsEarlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGTERM, &earlier, &saved), 0);
    earlierHandlerRan = 0;
    {
        QuitSignals first;
        int calls = 0;
        first.onSignal = [&calls] { ++calls; };
        ASSERT_TRUE(first.install());
        QuitSignals second;
        EXPECT_FALSE(second.install()) << "one catcher at a time";
        std::raise(SIGTERM);
        EXPECT_TRUE(quitSignalsSettle([&] { return calls > 0; }));
        EXPECT_EQ(earlierHandlerRan, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(earlierHandlerRan, 1) << "the handler from before is back";

    {
        QuitSignals again;
        EXPECT_TRUE(again.install()) << "once the first is gone another may catch";
    }
    ::sigaction(SIGTERM, &saved, nullptr);
}

// A script's background job is started ignoring Ctrl+C: that stays so, SIGTERM is still caught.
TEST(QuitSignalsTest, ASignalIgnoredFromTheStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved), 0);
    {
        QuitSignals catcher;
        int calls = 0;
        catcher.onSignal = [&calls] { ++calls; };
        ASSERT_TRUE(catcher.install());
        std::raise(SIGINT);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(calls, 0);
        std::raise(SIGTERM);
        EXPECT_TRUE(quitSignalsSettle([&] { return calls > 0; }));
    }
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGINT, &saved, nullptr);
}

} // namespace
} // namespace qm::testing

/*
 * Tests how a sleep on a clock ends: its time elapses, a stop is requested or a wake-up arrives.
 * With the manual clock a test starts a sleeper on another thread, waits until it is parked, and
 * then advances virtual time or sends a signal. That wait matters, since a deadline is counted
 * from the clock's time when the sleep begins. Results are read after the join, as the sleeper
 * thread writes them without a lock.
 */
#include "Platform/Concurrency/Clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(ManualClockTest, SleepEndsOnlyWhenVirtualTimeReachesItsDeadline) {
    ManualClock clock;
    auto start = clock.now();
    SleepEnd end{};
    std::thread sleeper([&] { end = clock.sleepFor(10s); });
    // If advance ran before the sleeper had parked, the deadline would be counted from the later
    // time: after 9 seconds it would be start + 19s, and the steps below would not release it.
    ASSERT_TRUE(clock.waitForSleepers(1));
    ASSERT_EQ(clock.sleepers().size(), 1u);
    EXPECT_EQ(clock.sleepers()[0].duration, 10s);
    EXPECT_EQ(clock.sleepers()[0].deadline, start + 10s);

    clock.advance(9s);
    EXPECT_EQ(clock.sleeperCount(), 1u); // still parked: one second short
    clock.advance(1s);
    EXPECT_EQ(clock.sleeperCount(), 0u); // released by advance itself, before the thread runs
    sleeper.join();
    EXPECT_EQ(end, SleepEnd::elapsed);
    EXPECT_EQ(clock.now(), start + 10s);
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_EQ(clock.requestedDurations(), (std::vector<Clock::Duration>{10s}));
}

// The longer sleep parks first, so order of arrival and order of deadline differ. The first call
// moves time to start + 5s, the second by another 25 seconds to start + 30s, and the third finds
// no sleeper and returns false.
TEST(ManualClockTest, AdvanceToNextDeadlineReleasesTheEarliestSleeperOnly) {
    ManualClock clock;
    auto start = clock.now();
    std::thread longer([&] { clock.sleepFor(30s); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    std::thread shorter([&] { clock.sleepFor(5s); });
    ASSERT_TRUE(clock.waitForSleepers(2));

    ASSERT_TRUE(clock.advanceToNextDeadline());
    shorter.join();
    EXPECT_EQ(clock.now(), start + 5s);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    ASSERT_TRUE(clock.advanceToNextDeadline());
    longer.join();
    EXPECT_EQ(clock.now(), start + 30s);
    EXPECT_FALSE(clock.advanceToNextDeadline());
}

TEST(ManualClockTest, StopAndWakeupEndAParkedSleepAtOnce) {
    struct Case {
        const char* name;
        bool stop;
        bool wake;
        SleepEnd expected;
    };
    // In the third case the stop is requested before the wake-up, and the sleep reports the stop.
    for (const Case& c : {Case{"stop", true, false, SleepEnd::stopped}, Case{"wake", false, true, SleepEnd::woken},
                          Case{"both", true, true, SleepEnd::stopped}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        std::stop_source stop;
        Wakeup wakeup;
        SleepEnd end{};
        std::thread sleeper([&] { end = clock.sleepFor(1h, stop.get_token(), &wakeup); });
        ASSERT_TRUE(clock.waitForSleepers(1));
        if (c.stop)
            stop.request_stop();
        if (c.wake)
            wakeup.wake();
        // Checked before the join, so the signal itself has to take the sleeper off the list; the
        // sleeping thread may not have run yet.
        EXPECT_EQ(clock.sleeperCount(), 0u); // gone the moment it is signalled
        sleeper.join();
        EXPECT_EQ(end, c.expected);
        EXPECT_EQ(clock.sleeperCount(), 0u);
    }
}

// These calls run on the test's own thread, with nobody left to advance the clock, so one that
// parked would hang. Zero and negative durations count as elapsed, and none of the four calls is
// recorded as a requested duration.
TEST(ManualClockTest, AlreadySignalledSleepReturnsWithoutParking) {
    ManualClock clock;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(clock.sleepFor(1h, stop.get_token()), SleepEnd::stopped);
    Wakeup wakeup;
    wakeup.wake();
    EXPECT_EQ(clock.sleepFor(1h, {}, &wakeup), SleepEnd::woken);
    EXPECT_EQ(clock.sleepFor(0s), SleepEnd::elapsed);
    EXPECT_EQ(clock.sleepFor(-5s), SleepEnd::elapsed);
    EXPECT_TRUE(clock.requestedDurations().empty());
}

// A wake-up that races the start of the sleep must never be lost: every round has to end.
TEST(ManualClockTest, WakeupsRacingTheSleepAreNeverLost) {
    ManualClock clock;
    for (int round = 0; round < 500; ++round) {
        Wakeup wakeup;
        std::thread sleeper([&] { clock.sleepFor(1h, {}, &wakeup); });
        std::thread waker([&] { wakeup.wake(); });
        // A lost wake-up shows as a hang in the second join, because the clock never advances
        // here. Both joins come before the wakeup object goes out of scope.
        waker.join();
        sleeper.join();
    }
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(ManualClockTest, ManySleepersAllReleasedByOneAdvance) {
    ManualClock clock;
    std::atomic<int> elapsed{0};
    std::vector<std::thread> threads;
    for (int i = 1; i <= 16; ++i) {
        threads.emplace_back([&, i] {
            if (clock.sleepFor(std::chrono::seconds(i)) == SleepEnd::elapsed)
                ++elapsed;
        });
    }
    ASSERT_TRUE(clock.waitForSleepers(16));
    // Deadlines lie 1 to 16 seconds ahead, and the last equals the new time exactly, which counts
    // as reached.
    clock.advance(16s);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(elapsed.load(), 16);
}

TEST(SystemClockTest, StopEndsARealSleep) {
    SystemClock clock;
    std::stop_source stop;
    SleepEnd end{};
    std::thread sleeper([&] { end = clock.sleepFor(1h, stop.get_token()); });
    // The stop may come before or after the sleep begins; either way the result must be stopped,
    // long before the hour is over.
    stop.request_stop();
    sleeper.join();
    EXPECT_EQ(end, SleepEnd::stopped);
    EXPECT_EQ(clock.sleepFor(0s), SleepEnd::elapsed);
}

} // namespace
} // namespace qm

/*
 * Checks a loop that runs its body at once, notes which observables it read, and runs it again
 * through the main queue after one of them changes. Each run registers afresh, so the values
 * watched are those read in the latest run. The manual queue runs jobs only when a test tells it
 * to, which makes it possible to look at the state between a change and its re-run.
 */
#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Observation/Observable.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace qm {
namespace {

class ObservationLoopTest : public ::testing::Test {
protected:
    ManualMainQueue queue;
    Observable<std::string> title{"Quillmark"};
    Observable<int> count{0};
    Observable<bool> showsCount{true};
    int runs = 0;

    std::unique_ptr<ObservationLoop> makeLoop() {
        // `count` is read only while `showsCount` is true, so the set of watched values can differ
        // from one run to the next.
        return std::make_unique<ObservationLoop>(queue, [this] {
            ++runs;
            title.get();
            if (showsCount.get())
                count.get();
        });
    }
};

TEST_F(ObservationLoopTest, RunsAtOnceThenOncePerBurstOnTheMainQueue) {
    auto loop = makeLoop();
    EXPECT_EQ(runs, 1);

    // The first change uses up the registration and queues a re-run. The two that follow find
    // nothing registered, so the queue has one job to run, not three.
    title = std::string("Quillmark 2");
    count = 5;
    count.mutate([](int& c) { ++c; });
    EXPECT_EQ(runs, 1) << "the re-run waits for the main queue";
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(runs, 2);

    // Shows that the re-run registered again; with only the first registration this change would
    // go unheard.
    count = 7;
    queue.runUntilIdle();
    EXPECT_EQ(runs, 3);
}

TEST_F(ObservationLoopTest, EqualValuesAndUnreadValuesRerunNothing) {
    auto loop = makeLoop();
    title = std::string("Quillmark");
    count = 0;
    EXPECT_EQ(queue.pendingCount(), 0u);

    // The next run stops reading `count`; a change to it no longer matters.
    showsCount = false;
    queue.runUntilIdle();
    EXPECT_EQ(runs, 2);
    count = 9;
    EXPECT_EQ(queue.runUntilIdle(), 0u);
    EXPECT_EQ(runs, 2);
}

TEST_F(ObservationLoopTest, ABodyThatReadsNothingRunsOnce) {
    int plainRuns = 0;
    ObservationLoop loop(queue, [&] { ++plainRuns; });
    title = std::string("changed");
    queue.runUntilIdle();
    EXPECT_EQ(plainRuns, 1);
}

TEST_F(ObservationLoopTest, ADroppedLoopNeverRunsAgain) {
    auto loop = makeLoop();
    title = std::string("changed");
    EXPECT_EQ(queue.pendingCount(), 1u);
    // Dropped while its re-run is still queued: the job stays in the queue and has to do nothing
    // when its turn comes.
    loop.reset();
    queue.runUntilIdle();
    EXPECT_EQ(runs, 1);
    title = std::string("changed again");
    EXPECT_EQ(queue.runUntilIdle(), 0u);
}

TEST_F(ObservationLoopTest, AnEmptyBodyDoesNothing) {
    // Calling an empty std::function throws, so the loop has to check for one before its first
    // run.
    ObservationLoop loop(queue, nullptr);
    EXPECT_EQ(queue.runUntilIdle(), 0u);
}

TEST_F(ObservationLoopTest, ChangesFromAnotherThreadRerunOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> offMain = false;
    std::string lastSeen;
    ObservationLoop loop(queue, [&] {
        // Once true it stays true, so a single run on the wrong thread is enough to fail the test.
        offMain = offMain || std::this_thread::get_id() != mainThread;
        lastSeen = title.get();
    });
    std::thread worker([&] {
        for (int i = 1; i <= 200; ++i)
            title = "version " + std::to_string(i);
    });
    // Several changes may share one re-run, so versions can be skipped, but the last one has to be
    // seen.
    EXPECT_TRUE(queue.runUntil([&] { return lastSeen == "version 200"; }));
    worker.join();
    queue.runUntilIdle();
    EXPECT_FALSE(offMain);
    EXPECT_EQ(lastSeen, "version 200");
}

} // namespace
} // namespace qm

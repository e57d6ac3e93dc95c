/*
 * Tests coroutine tasks that run step by step on a main queue while workers do the blocking parts.
 * A test spawns a task with a callback that stores its outcome, then drives the queue by hand;
 * background work, sleeps and channel waits leave the queue and post the resume back to it. The
 * tests therefore alternate between running the queue, waiting until a worker has got somewhere,
 * and advancing the clock or cancelling. Later tests cover frames destroyed while their workers
 * still run, and the manual queue itself.
 */
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Concurrency/Channel.hpp"
#include "fakes/Gate.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

class TaskTest : public ::testing::Test {
protected:
    // Spawns the task and runs the queue on the calling thread until the callback has stored the
    // outcome. The handle is dropped at once, which doesn't cancel the task. The check is an
    // EXPECT because ASSERT can't be used in a function that returns a value.
    template <class T> std::optional<TaskOutcome<T>> run(Task<T> task) {
        std::optional<TaskOutcome<T>> outcome;
        std::ignore = spawn(queue, std::move(task), [&](TaskOutcome<T> o) { outcome.emplace(std::move(o)); });
        EXPECT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
        return outcome;
    }

    ManualMainQueue queue;
    ManualClock clock;
    // Taken when the fixture is constructed, on the thread that later runs the queue, so it
    // identifies where task steps are expected to resume.
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(TaskTest, BackgroundRunsOffTheMainThreadAndResumesOnIt) {
    std::thread::id workerThread;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine frame.
    // The lambda is therefore kept in a named variable that outlives the task; calling a temporary
    // one would leave the frame with dangling captures.
    auto task = [&]() -> Task<int> {
        int value = co_await background([&] {
            workerThread = std::this_thread::get_id();
            return 41;
        });
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        co_return value + 1;
    };
    auto outcome = run(task());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value(), 42);
    EXPECT_NE(workerThread, mainThread);
}

TEST_F(TaskTest, ExceptionsReachTheAwaiter) {
    auto failing = []() -> Task<std::string> {
        co_await background([] { throw std::runtime_error("disk full"); });
        co_return "unreachable";
    };
    auto caller = [&]() -> Task<std::string> {
        try {
            // The exception is thrown on a worker, rethrown where failing() awaits it, and passed
            // on again to this await.
            co_await failing();
        } catch (const std::runtime_error& e) {
            co_return std::string("caught ") + e.what();
        }
        co_return "not caught";
    };
    auto outcome = run(caller());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value(), "caught disk full");

    // With no catch in the way, the outcome keeps the exception: hasValue() is false and value()
    // rethrows it.
    auto uncaught = run(failing());
    ASSERT_TRUE(uncaught);
    EXPECT_FALSE(uncaught->hasValue());
    EXPECT_THROW(uncaught->value(), std::runtime_error);
}

TEST_F(TaskTest, SleepForFollowsTheClockAndNestedTasksResumeOnTheQueue) {
    std::vector<std::string> steps;
    auto inner = [&]() -> Task<void> {
        co_await sleepFor(clock, 30s);
        steps.push_back("inner woke");
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
    };
    auto outer = [&]() -> Task<void> {
        steps.push_back("start");
        co_await inner();
        steps.push_back("outer done");
    };
    std::optional<TaskOutcome<void>> outcome;
    std::ignore = spawn(queue, outer(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
    EXPECT_TRUE(steps.empty()); // nothing runs inside spawn itself
    queue.runUntilIdle();
    // The sleep parks on a worker, so the queue can be idle before the clock has a sleeper.
    // Advancing without this wait could miss it.
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(clock.sleepers()[0].duration, 30s);
    clock.advance(30s);
    // The resume is posted from the worker some time after advance, so this has to wait for work
    // to arrive; runUntilIdle could find the queue still empty and return.
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->hasValue());
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "inner woke", "outer done"}));
}

TEST_F(TaskTest, CancellingEndsASleepAtOnceWithCancellationError) {
    bool afterSleep = false;
    auto task = [&]() -> Task<void> {
        co_await sleepFor(clock, 1h);
        afterSleep = true;
    };
    std::optional<TaskOutcome<void>> outcome;
    TaskHandle handle = spawn(queue, task(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
    queue.runUntilIdle();
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The clock isn't advanced in this test, so the cancellation is the one thing that can end the
    // sleep. The await then throws, and the line after it in the task doesn't run.
    handle.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->wasCancelled());
    EXPECT_FALSE(afterSleep);
    EXPECT_TRUE(handle.isDone());
}

TEST_F(TaskTest, BackgroundWorkSeesTheTasksCancellation) {
    std::optional<TaskOutcome<void>> outcome;
    std::atomic<bool> sawStop{false};
    auto task = [&]() -> Task<void> {
        co_await background([&](std::stop_token stop) {
            // Nothing sends to this channel or closes it, so receive can return only through the
            // stop token. It makes no difference whether the cancel comes before or after the
            // worker blocks.
            Channel<int> never;
            never.receive(stop); // blocks until the task is cancelled
            sawStop = stop.stop_requested();
        });
    };
    TaskHandle handle = spawn(queue, task(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
    queue.runUntilIdle();
    handle.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
    // The work itself returns normally, yet the task counts as cancelled. backgroundToTheEnd,
    // tested further down, keeps the result instead.
    EXPECT_TRUE(outcome->wasCancelled());
    EXPECT_TRUE(sawStop.load());
}

TEST_F(TaskTest, ChannelNextResumesOnTheQueueInOrderUntilClosed) {
    Channel<int> channel;
    std::vector<int> received;
    auto consumer = [&]() -> Task<void> {
        // next() gives an empty optional once the channel is closed and drained, which ends the
        // loop. The vector needs no lock, because it is only touched on the queue's thread.
        while (auto value = co_await channel.next()) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            received.push_back(*value);
        }
    };
    std::optional<TaskOutcome<void>> outcome;
    std::ignore = spawn(queue, consumer(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
    queue.runUntilIdle(); // parked in next()
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            channel.send(i);
        channel.close();
    });
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
    producer.join();
    EXPECT_TRUE(outcome->hasValue());
    ASSERT_EQ(received.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(received[i], i);
}

TEST_F(TaskTest, CancellingAChannelWaitKeepsLaterValuesQueued) {
    Channel<int> channel;
    std::optional<TaskOutcome<void>> outcome;
    auto consumer = [&]() -> Task<void> { co_await channel.next(); };
    TaskHandle handle = spawn(queue, consumer(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
    queue.runUntilIdle();
    handle.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->wasCancelled());
    // The cancelled wait must have been taken off the channel. Were it still registered, the 5
    // could be handed to a consumer that is gone, and tryReceive would find nothing.
    channel.send(5);
    EXPECT_EQ(channel.tryReceive(), 5);
}

TEST_F(TaskTest, ACancelledTaskStartsNothingMore) {
    // Cancelled before its first step, or between two steps: no step, child task, worker or sleep starts after.
    std::vector<std::string> steps;
    auto child = [&]() -> Task<void> {
        steps.push_back("child");
        co_return;
    };
    auto worker = [&]() -> Task<void> {
        auto work = [&] { steps.push_back("worker"); };
        co_await background(std::move(work));
    };
    auto sleeper = [&]() -> Task<void> { co_await sleepFor(clock, 1h); };
    struct Case {
        std::string name;
        std::function<Task<void>()> next;
    };
    const std::vector<Case> cases{{"child", child}, {"worker", worker}, {"sleep", sleeper}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        // Optional because the task body uses the handle that spawn has yet to return. This works
        // since spawn runs no step itself: the handle is assigned before the queue runs the first
        // one.
        std::optional<TaskHandle> handle;
        auto task = [&]() -> Task<void> {
            steps.push_back("first");
            handle->cancel(); // as a model going away between two steps does
            co_await c.next();
            steps.push_back("after");
        };
        std::optional<TaskOutcome<void>> outcome;
        handle = spawn(queue, task(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
        ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->wasCancelled());
        // Neither the awaited step nor the line after it left a trace; the sleep case would show
        // in the two counts below.
        EXPECT_EQ(steps, std::vector<std::string>{"first"});
        EXPECT_EQ(backgroundWorkInFlight(), 0u);
        EXPECT_EQ(clock.sleeperCount(), 0u);

        steps.clear();
        // Without the reset, the outcome of the first half would satisfy runUntil immediately.
        // This half cancels before the first step, so not even that one runs.
        outcome.reset();
        TaskHandle early = spawn(queue, c.next(), [&](TaskOutcome<void> o) { outcome.emplace(o); });
        early.cancel();
        ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->wasCancelled());
        EXPECT_TRUE(steps.empty());
    }
}

// The counterpart to plain background work: the cancel arrives while the work is held at the gate,
// and the task still delivers 7 rather than a cancellation.
TEST_F(TaskTest, BackgroundToTheEndKeepsTheOutcomeOfWorkThatStarted) {
    auto gate = std::make_shared<fakes::Gate>();
    std::optional<TaskOutcome<int>> outcome;
    auto task = [&]() -> Task<int> {
        // Named before co_await: g++ 12 destroys a lambda temporary in an awaited expression twice.
        auto work = [gate] {
            gate->hold({});
            return 7;
        };
        co_return co_await backgroundToTheEnd(std::move(work));
    };
    TaskHandle handle = spawn(queue, task(), [&](TaskOutcome<int> o) { outcome.emplace(std::move(o)); });
    queue.runUntilIdle();
    // The work must have started before the cancel; cancelled earlier, it might not run at all, as
    // the test above shows.
    ASSERT_TRUE(gate->waitUntilEntered());
    handle.cancel();
    gate->release();
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->value(), 7);
}

/// A coroutine on the queue whose frame the test destroys itself, as the owner of a dropped task would.
struct DroppableFrame {
    // Has the promise base that the awaitables work with, but no owner: the struct's handle is a
    // plain pointer to the frame, and copying or dropping it destroys nothing.
    struct promise_type : detail::PromiseBase {
        DroppableFrame get_return_object() {
            return DroppableFrame{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // Suspending at the start gives the test time to bind the queue before the first step
        // runs.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Suspending at the end keeps the frame until destroy() is called; otherwise it would free
        // itself on completion and the handle would dangle.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Both parameters are taken by value, so the frame holds its own references. The work captures a
// further copy of the gate, since the frame's copy disappears with the frame while the worker is
// still held.
DroppableFrame awaitHeldWork(std::shared_ptr<fakes::Gate> gate, std::shared_ptr<bool> resumed) {
    // The work and its result are large enough that writing them into a freed frame can't go unnoticed.
    auto work = [gate, payload = std::vector<int>(4096, 7)] {
        gate->hold({});
        return payload;
    };
    const auto result = co_await background(std::move(work));
    *resumed = result.size() == 4096;
}

DroppableFrame sleepHeld(std::shared_ptr<Clock> clock, std::shared_ptr<bool> resumed) {
    // Moves the frame's clock reference into the sleep, leaving the frame with none, so the test
    // can tell how long the sleep itself holds the clock.
    co_await sleepFor(std::move(clock), 1h);
    *resumed = true;
}

TEST_F(TaskTest, AFrameThatGoesWhileItsWorkerRunsIsNeverTouchedAgain) {
    // The worker owns its work, its stop token, its clock and its result slot; it leaves its result there and its
    // resume finds the frame gone.
    auto gate = std::make_shared<fakes::Gate>();
    auto clock = std::make_shared<ManualClock>();
    auto workResumed = std::make_shared<bool>(false);
    auto sleepResumed = std::make_shared<bool>(false);
    DroppableFrame working = awaitHeldWork(gate, workResumed);
    DroppableFrame sleeping = sleepHeld(clock, sleepResumed);
    for (auto* frame : {&working, &sleeping}) {
        // Stands in for what spawn does elsewhere: the promise needs its queue before the first
        // resume, because the awaits inside post their continuation there.
        frame->handle.promise().bind(&queue, {});
        frame->handle.resume();
    }
    // Both workers must be busy before the frames go, or the test wouldn't cover a frame that
    // disappears during the work.
    ASSERT_TRUE(gate->waitUntilEntered());
    ASSERT_TRUE(clock->waitForSleepers(1));
    working.handle.destroy();
    sleeping.handle.destroy();
    // A weak reference doesn't keep the clock alive. Once the test resets its own pointer below,
    // only the sleep can still hold it.
    std::weak_ptr<Clock> sleptOn = clock;
    clock->advance(1h);
    clock.reset();
    gate->release();
    // Runs the queue until both workers have reported back, including the resumes that find no
    // frame. The flags are checked only then, as a wrong resume could otherwise still be on its
    // way.
    ASSERT_TRUE(queue.runUntil([] { return backgroundWorkInFlight() == 0; }));
    EXPECT_FALSE(*workResumed);
    EXPECT_FALSE(*sleepResumed);
    EXPECT_TRUE(sleptOn.expired()); // the sleep held the clock until it reported back, and no longer
}

TEST(ManualMainQueueTest, RunPendingLeavesWorkPostedMeanwhileAndWaitingRunsNothing) {
    ManualMainQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    // Runs the two items that were queued when the call began; the one posted by the first stays
    // for later, so 3 is missing from the order.
    EXPECT_EQ(queue.runPending(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queue.waitUntilPending(1));
    std::thread poster([&] { queue.post([&] { order.push_back(4); }); });
    EXPECT_TRUE(queue.waitUntilPending(2));
    poster.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Two items are pending and no third is coming, so the wait gives up after its millisecond and
    // returns false.
    EXPECT_FALSE(queue.waitUntilPending(3, 1ms));
    EXPECT_EQ(queue.runUntilIdle(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ManualMainQueueTest, RunUntilIdleRunsWorkPostedWhileRunning) {
    ManualMainQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    // Unlike runPending, this counts the item posted during the run as well. It was queued behind
    // the second one, hence the order 1, 2, 3.
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

} // namespace
} // namespace qm

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace qm {

/// Posts work to the main thread. post() is safe from any thread; the work runs later, in posting order.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

/// A main queue that runs only when a test tells it to, on the test's thread.
class ManualMainQueue final : public MainQueue {
public:
    ManualMainQueue() = default;
    ManualMainQueue(const ManualMainQueue&) = delete;
    ManualMainQueue& operator=(const ManualMainQueue&) = delete;

    void post(std::function<void()> work) override;

    /// Runs posted work, including work posted meanwhile, until none is left; returns how many items ran.
    std::size_t runUntilIdle();

    /// Runs posted work, waiting for work posted by other threads, until `done` holds. The real-time limit only
    /// guards a test against hanging forever; returns `done()`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::steady_clock::duration limit = std::chrono::seconds(60));

    /// Runs the work posted before this call, not work posted while it runs (as a busy main thread would take it
    /// later); returns how many items ran.
    std::size_t runPending();

    /// Waits, running nothing, until at least `count` items are posted: a test keeps the main thread busy while
    /// workers report back. The real-time limit only guards against hanging; returns whether they arrived.
    bool waitUntilPending(std::size_t count, std::chrono::steady_clock::duration limit = std::chrono::seconds(60));

    std::size_t pendingCount() const;

private:
    bool runOne();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

} // namespace qm

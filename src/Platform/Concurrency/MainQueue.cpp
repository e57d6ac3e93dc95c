/*
 * Holds posted work in a mutex-guarded deque until a test takes it out, one item at a time, on its
 * own thread. The run methods share that single step and differ in when they stop; posting signals
 * the ones that wait for more.
 */
#include "Platform/Concurrency/MainQueue.hpp"

#include <utility>

namespace qm {

void ManualMainQueue::post(std::function<void()> work) {
    // Notify under the lock: a worker's last touch of the queue is then its unlock, after which the test may end
    // and destroy the queue.
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    posted_.notify_all();
}

bool ManualMainQueue::runOne() {
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        if (work_.empty())
            return false;
        next = std::move(work_.front());
        work_.pop_front();
    }
    // Runs without the lock, so the item can itself post more work.
    next();
    return true;
}

std::size_t ManualMainQueue::runUntilIdle() {
    std::size_t count = 0;
    while (runOne())
        ++count;
    return count;
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (runOne())
            continue;
        std::unique_lock lock(mutex_);
        // Only a post or the deadline ends this wait, so a change in `done()` that comes without a
        // post isn't noticed until then.
        if (!posted_.wait_until(lock, deadline, [&] { return !work_.empty(); }))
            return done();
    }
    return true;
}

std::size_t ManualMainQueue::runPending() {
    // With two items pending, the first of which posts a third, two run and the third stays
    // queued.
    std::size_t count = pendingCount();
    for (std::size_t ran = 0; ran < count; ++ran)
        if (!runOne())
            return ran;
    return count;
}

bool ManualMainQueue::waitUntilPending(std::size_t count, std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, limit, [&] { return work_.size() >= count; });
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

} // namespace qm

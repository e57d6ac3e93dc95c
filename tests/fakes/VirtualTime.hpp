#pragma once

#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"

#include <chrono>
#include <functional>

namespace qm::fakes {

/// Runs the main queue and moves virtual time from one parked sleep to the next until `done` holds once the
/// queue is idle: work that waits on the clock (a simulated service's pause, polling, retries) runs without real
/// waiting. `idle` runs after each pass over the queue (a UI test processes Qt's events there). The real-time
/// limit only guards against a test that hangs; false when it passed first.
inline bool settleInVirtualTime(ManualMainQueue& queue, ManualClock& clock, const std::function<bool()>& done,
                                const std::function<void()>& idle = {}) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (true) {
        queue.runUntilIdle();
        if (idle)
            idle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (clock.sleeperCount() > 0 && queue.pendingCount() == 0)
            clock.advanceToNextDeadline();
        else // runs what workers post meanwhile (the predicate runs under the queue's lock: no pendingCount())
            queue.runUntil([&] { return clock.sleeperCount() > 0 || backgroundWorkInFlight() == 0; },
                           std::chrono::milliseconds(200));
    }
}

} // namespace qm::fakes

#pragma once

#include "Platform/Concurrency/CancellationError.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace qm::fakes {

/// Holds the call of a fake until the test releases it. The test blocks on waitUntilEntered() (a condition, not a
/// timer; the real-time limit only keeps a broken test from hanging forever).
class Gate final {
public:
    /// endsOnStop: a stop request ends the held call with CancellationError, as a real tool run does; otherwise
    /// the call goes on until released, as an operation that ignores cancellation would.
    explicit Gate(bool endsOnStop = false) : endsOnStop_(endsOnStop) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    bool waitUntilEntered(std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return entered_; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    /// Called by the fake: blocks until released (or stopped, with endsOnStop).
    void hold(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        if (endsOnStop_) {
            if (!changed_.wait(lock, stop, [&] { return released_; }))
                throw CancellationError();
        } else {
            changed_.wait(lock, [&] { return released_; });
        }
    }

private:
    const bool endsOnStop_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool entered_ = false;
    bool released_ = false;
};

} // namespace qm::fakes

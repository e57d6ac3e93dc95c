#pragma once

#include <chrono>
#include <cstdint>

namespace qm {

/// The release engine's retry and polling timing, given to the engine when it is made.
struct EngineTiming {
    using Duration = std::chrono::nanoseconds;

    Duration retryBase{}; ///< delay before the first retry of a passing failure
    Duration retryCap{};  ///< longest delay between retries
    std::int64_t retryAttempts = 0;
    Duration pollFast{};       ///< wait between notary status checks early on
    Duration pollFastWindow{}; ///< how long after the submission the fast polling lasts
    Duration pollSlow{};       ///< wait between notary status checks after that window

    /// What the running app uses: retries from 5 s doubling up to 600 s, 20 attempts; polls every 30 s for the
    /// first 600 s after the submission, then every 120 s.
    static EngineTiming standard();

    /// Every duration multiplied by `factor`; the attempt count stays.
    EngineTiming scaled(double factor) const;
    /// retryBase × 2^(attempt − 1), at most retryCap; attempts below 1 wait retryBase.
    Duration retryDelay(std::int64_t attempt) const;
    /// pollFast while `secondsSinceSubmission` is below the whole seconds of pollFastWindow, else pollSlow
    /// (also for a value that is not a number).
    Duration pollInterval(double secondsSinceSubmission) const;

    bool operator==(const EngineTiming&) const = default;
};

} // namespace qm

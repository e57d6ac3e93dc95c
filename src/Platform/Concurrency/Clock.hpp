#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>
#include <vector>

namespace qm {

/// A one-shot signal that ends a sleep early from any thread. Once woken, every sleep given it returns at once.
class Wakeup final {
public:
    Wakeup() = default;
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void wake() { source_.request_stop(); }
    bool isWoken() const { return source_.stop_requested(); }
    std::stop_token token() const { return source_.get_token(); }

private:
    std::stop_source source_;
};

/// How a sleep ended.
enum class SleepEnd { elapsed, stopped, woken };

/// The time source of everything that reads the time or waits. Thread-safe.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    /// The current date.
    virtual TimePoint now() const = 0;

    /// Sleeps for `duration`, ending early when `stop` is requested or `wakeup` is woken.
    /// A stop wins over a wake-up when both happened.
    SleepEnd sleepFor(Duration duration, std::stop_token stop = {}, const Wakeup* wakeup = nullptr);

protected:
    /// Sleeps until `duration` has passed or `token` is stopped; true when the whole duration passed.
    virtual bool sleepUntilStopped(Duration duration, std::stop_token token) = 0;
};

/// Real time: dates from the system clock, sleeps measured on the monotonic clock.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;

protected:
    bool sleepUntilStopped(Duration duration, std::stop_token token) override;
};

/// Virtual time for tests: time moves only by advance(); sleeps stay parked until virtual time reaches their
/// deadline or they are stopped or woken.
class ManualClock final : public Clock {
public:
    /// A parked sleep: what it asked for and when it ends in virtual time.
    struct Sleeper {
        Duration duration;
        TimePoint deadline;
    };

    explicit ManualClock(TimePoint start = defaultStart());
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;

    /// Moves virtual time forward and releases every sleep whose deadline is reached: they leave sleepers() before
    /// this returns, as a stopped or woken sleep does the moment it is signalled.
    void advance(Duration duration);
    /// Moves virtual time to the earliest deadline of the parked sleeps; false when none is parked.
    bool advanceToNextDeadline();

    /// The sleeps parked now, in the order they were parked.
    std::vector<Sleeper> sleepers() const;
    std::size_t sleeperCount() const;
    /// Every duration ever asked for by a sleep that parked, in order.
    std::vector<Duration> requestedDurations() const;

    /// Blocks until at least `count` sleeps are parked. The real-time limit only guards a test against hanging
    /// forever; false when it passed first.
    bool waitForSleepers(std::size_t count, std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) const;

    static TimePoint defaultStart();

protected:
    bool sleepUntilStopped(Duration duration, std::stop_token token) override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    TimePoint now_;
    struct Parked {
        std::uint64_t serial;
        Sleeper sleeper;
    };
    void releaseReachedLocked();
    bool unparkLocked(std::uint64_t serial);

    std::list<Parked> parked_;
    std::uint64_t nextSerial_ = 0;
    std::vector<Duration> history_;
};

} // namespace qm

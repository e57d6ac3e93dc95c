/*
 * Turns stop and wake-up signals into interruptible sleeps, on real time or on virtual time that a
 * test moves. The shared entry point merges both signals into one token, lets the concrete clock
 * sleep on it, then asks the original signals why the sleep ended. On the manual clock, sleeping
 * threads park an entry in a list and wait; moving time removes the entries that are due and wakes
 * the threads, which compare their own deadline with the new time. One mutex guards the time, the
 * list and the history.
 */
#include "Platform/Concurrency/Clock.hpp"

#include <algorithm>
#include <functional>
#include <optional>

namespace qm {

SleepEnd Clock::sleepFor(Duration duration, std::stop_token stop, const Wakeup* wakeup) {
    // One token that stops on either signal, so implementations wait on a single condition.
    std::stop_source combined;
    // Declared after the source they refer to, so they are destroyed first; destroying a stop
    // callback waits for one still running on another thread.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    std::optional<std::stop_callback<std::function<void()>>> onWake;
    if (stop.stop_possible())
        onStop.emplace(stop, std::function<void()>([&combined] { combined.request_stop(); }));
    if (wakeup != nullptr) {
        onWake.emplace(wakeup->token(), std::function<void()>([&combined] { combined.request_stop(); }));
    }
    // A callback made on an already stopped token runs inside its constructor, so a signal given
    // beforehand skips the sleep, even one of zero duration.
    if (!combined.stop_requested() && sleepUntilStopped(duration, combined.get_token()))
        return SleepEnd::elapsed;
    if (stop.stop_requested())
        return SleepEnd::stopped;
    if (wakeup != nullptr && wakeup->isWoken())
        return SleepEnd::woken;
    return SleepEnd::elapsed;
}

Clock::TimePoint SystemClock::now() const {
    return std::chrono::system_clock::now();
}

bool SystemClock::sleepUntilStopped(Duration duration, std::stop_token token) {
    if (duration <= Duration::zero())
        return true;
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    auto deadline = std::chrono::steady_clock::now() + duration;
    // Nothing notifies this local condition variable and the predicate stays false, so the
    // deadline or the token ends the wait, but a spurious wake-up doesn't.
    cv.wait_until(lock, token, deadline, [] { return false; });
    return !token.stop_requested();
}

ManualClock::ManualClock(TimePoint start) : now_(start) {}

Clock::TimePoint ManualClock::defaultStart() {
    // A fixed, recognisable date keeps test output reproducible.
    return std::chrono::sys_days{std::chrono::year{2026} / std::chrono::January / 1} + std::chrono::hours(9);
}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::advance(Duration duration) {
    std::lock_guard lock(mutex_);
    if (duration > Duration::zero())
        now_ += std::chrono::duration_cast<TimePoint::duration>(duration);
    releaseReachedLocked();
}

bool ManualClock::advanceToNextDeadline() {
    std::lock_guard lock(mutex_);
    if (parked_.empty())
        return false;
    auto earliest = std::min_element(parked_.begin(), parked_.end(), [](const Parked& a, const Parked& b) {
        return a.sleeper.deadline < b.sleeper.deadline;
    });
    // Sleeps of 5 s and 8 s parked at 09:00:00 take two calls: to 09:00:05, then to 09:00:08.
    // Sleeps sharing a deadline are released together.
    now_ = std::max(now_, earliest->sleeper.deadline);
    releaseReachedLocked();
    return true;
}

void ManualClock::releaseReachedLocked() {
    parked_.remove_if([&](const Parked& p) { return p.sleeper.deadline <= now_; });
    changed_.notify_all();
}

// The caller holds `mutex_`. False is a normal result: the entry may already have been removed by
// advancing time, by the stop hook or by the sleeper itself.
bool ManualClock::unparkLocked(std::uint64_t serial) {
    auto it = std::find_if(parked_.begin(), parked_.end(), [&](const Parked& p) { return p.serial == serial; });
    if (it == parked_.end())
        return false;
    parked_.erase(it);
    changed_.notify_all();
    return true;
}

std::vector<ManualClock::Sleeper> ManualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    std::vector<Sleeper> out;
    for (const Parked& p : parked_)
        out.push_back(p.sleeper);
    return out;
}

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return parked_.size();
}

std::vector<Clock::Duration> ManualClock::requestedDurations() const {
    std::lock_guard lock(mutex_);
    return history_;
}

bool ManualClock::waitForSleepers(std::size_t count, std::chrono::steady_clock::duration limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return parked_.size() >= count; });
}

bool ManualClock::sleepUntilStopped(Duration duration, std::stop_token token) {
    if (duration <= Duration::zero())
        return true;
    std::unique_lock lock(mutex_);
    std::uint64_t serial = nextSerial_++;
    lock.unlock();
    // Leave the parked list the moment the sleep is stopped, not when its thread next runs, so a test that counts
    // sleepers never sees one that already ended. The hook is in place before the sleep parks, and it is made and
    // dropped without the lock: dropping it waits for a running hook, which needs the lock.
    std::optional<std::stop_callback<std::function<void()>>> unpark;
    unpark.emplace(token, std::function<void()>([this, serial] {
                       std::lock_guard inner(mutex_);
                       unparkLocked(serial);
                   }));
    lock.lock();
    bool reached = false;
    // A sleep stopped by now neither parks nor enters the history. For a later stop, the hook
    // needs `mutex_`, which it can't get before the entry is in the list.
    if (!token.stop_requested()) {
        auto deadline = now_ + std::chrono::duration_cast<TimePoint::duration>(duration);
        parked_.push_back(Parked{serial, Sleeper{duration, deadline}});
        history_.push_back(duration);
        changed_.notify_all();
        // The result is the predicate's, so a sleep whose deadline was reached counts as complete
        // even when a stop arrives before its thread runs.
        reached = changed_.wait(lock, token, [&] { return now_ >= deadline; });
        unparkLocked(serial);
    }
    lock.unlock();
    unpark.reset();
    return reached;
}

} // namespace qm

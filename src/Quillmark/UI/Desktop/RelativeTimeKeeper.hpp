#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QObject;

namespace qm {

class Clock;
class Scheduler;

/// Keeps a time told relative to now ("checked 5 minutes ago") true while it shows: `retell` runs whenever the text
/// would next read differently, for as long as the owner lives. Following another date starts its own count at
/// once, so a date that just changed is never told by the count of the one before.
class RelativeTimeKeeper final {
public:
    /// `scheduler` and `clock` must outlive the keeper; the keeper lives no longer than `owner`.
    RelativeTimeKeeper(Scheduler& scheduler, Clock& clock, QObject& owner, std::function<void()> retell);

    /// The date the text tells now, or none when it tells none.
    void follow(std::optional<Timestamp> date);

    /// How long from `now` a time told relative to `date` reads the same: up to the next whole second while it
    /// counts seconds, the next whole minute while it counts minutes, and so on (at most an hour).
    static std::chrono::milliseconds staysFor(Timestamp date, Timestamp now);

private:
    void scheduleNext();

    Scheduler& scheduler_;
    Clock& clock_;
    QObject& owner_;
    std::function<void()> retell_;
    std::optional<Timestamp> date_;
    /// Counts the dates followed: a step scheduled for an earlier one does nothing.
    std::uint64_t generation_ = 0;
};

} // namespace qm

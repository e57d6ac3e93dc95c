#pragma once

#include "Platform/Concurrency/Clock.hpp"
#include "Quillmark/UI/Desktop/Scheduler.hpp"

#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

namespace qm::fakes {

/// A scheduler on a ManualClock: work is due when the clock has reached its time, and runs when the test calls
/// runDue() (after advancing the clock), in the order it falls due. Work whose owner is gone is dropped.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(&clock) {}

    void schedule(std::chrono::milliseconds delay, QObject& owner, std::function<void()> work) override {
        entries_.push_back(Entry{clock_->now() + delay, &owner, std::move(work)});
    }

    /// Runs every piece of work that is due now; gives how many ran.
    std::size_t runDue() {
        std::size_t ran = 0;
        for (;;) {
            auto due = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->at <= clock_->now() && (due == entries_.end() || it->at < due->at))
                    due = it;
            if (due == entries_.end())
                return ran;
            Entry entry = std::move(*due);
            entries_.erase(due);
            if (entry.owner) {
                entry.work();
                ++ran;
            }
        }
    }

    /// Work waiting, due or not.
    std::size_t pending() const { return entries_.size(); }

private:
    struct Entry {
        Clock::TimePoint at;
        QPointer<QObject> owner;
        std::function<void()> work;
    };

    ManualClock* clock_;
    std::vector<Entry> entries_;
};

} // namespace qm::fakes

#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace qm {

/// Runs work on the main thread after a delay, for as long as an owner object lives: once the owner is gone the
/// work never runs (the way a step that holds its view weakly does nothing once the view is gone). Screens use it
/// for short visual states (a "Copied" mark); tests drive it with a ManualClock instead of waiting.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void schedule(std::chrono::milliseconds delay, QObject& owner, std::function<void()> work) = 0;

protected:
    Scheduler() = default;
    Scheduler(const Scheduler&) = default;
    Scheduler& operator=(const Scheduler&) = default;
};

/// Qt's timers.
class QtScheduler final : public Scheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject& owner, std::function<void()> work) override;
};

} // namespace qm

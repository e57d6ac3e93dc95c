#pragma once

#include "Platform/Concurrency/MainQueue.hpp"

#include <functional>
#include <memory>

namespace qm {

/// Runs a render body at once and again, on the main queue, after anything it read has changed: one re-run
/// per burst of changes, however many values changed before the re-run got its turn. Each run watches only what
/// that run read. Owned by one screen; dropping it stops it, and a re-run already posted then does nothing.
/// Create, run and drop it on the main thread. The queue must outlive every change of a value the body read.
class ObservationLoop final {
public:
    ObservationLoop(MainQueue& mainQueue, std::function<void()> body);
    ~ObservationLoop();
    ObservationLoop(const ObservationLoop&) = delete;
    ObservationLoop& operator=(const ObservationLoop&) = delete;

private:
    struct State;
    static void track(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace qm

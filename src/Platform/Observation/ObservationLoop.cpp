#include "Platform/Observation/ObservationLoop.hpp"

#include "Platform/Observation/ObservationTracking.hpp"

#include <utility>

namespace qm {

struct ObservationLoop::State {
    MainQueue* mainQueue;
    std::function<void()> body;
};

ObservationLoop::ObservationLoop(MainQueue& mainQueue, std::function<void()> body)
    : state_(std::make_shared<State>(State{&mainQueue, std::move(body)})) {
    track(state_);
}

// Only the loop owns its state, so the body and what it holds go here, on the owner's thread.
ObservationLoop::~ObservationLoop() = default;

void ObservationLoop::track(const std::shared_ptr<State>& state) {
    if (!state->body)
        return;
    std::weak_ptr<State> weak = state;
    MainQueue* mainQueue = state->mainQueue;
    // The callback may run on any thread: it only posts, and never locks the weak state there, so the state is
    // never released off the main thread.
    withObservationTracking(state->body, [weak, mainQueue] {
        mainQueue->post([weak] {
            if (auto live = weak.lock())
                track(live);
        });
    });
}

} // namespace qm

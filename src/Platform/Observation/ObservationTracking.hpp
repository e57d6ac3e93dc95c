#pragma once

#include "Platform/Observation/ObservationRegistrar.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace qm {

/// Runs `body`, recording every Observable it reads on this thread, and returns its result. `onChange` is called
/// once, after the first change of any value the body read, on the thread that made the change; later changes
/// call nothing. A body that reads nothing never calls `onChange`.
template <class Body> auto withObservationTracking(Body&& body, std::function<void()> onChange) {
    auto pass = std::make_shared<ObservationPass>(std::move(onChange));
    ObservationScope scope(pass.get());
    return std::forward<Body>(body)();
}

} // namespace qm

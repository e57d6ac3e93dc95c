#pragma once

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// What the coordinator's tasks share. A task holds the coordinator weakly and looks again after every wait: the
// coordinator may be gone by then (the model, which owns the task, cancels it when it goes itself).
namespace qm::coordination {

/// The coordinator while it still exists.
inline Coordinator* alive(const std::weak_ptr<Coordinator*>& weak) {
    const auto self = weak.lock();
    return self ? *self : nullptr;
}

/// Awaits a model operation and shows its failure with "Something went wrong" (nothing once the coordinator is
/// gone); a cancellation ends the task. True when it succeeded.
inline Task<bool> awaitShowingErrors(std::weak_ptr<Coordinator*> weak, Task<void> operation) {
    std::exception_ptr failure;
    try {
        co_await std::move(operation);
        co_return true;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto* self = alive(weak))
        self->model().presentError(failure);
    co_return false;
}

/// Awaits a model operation that gives a value, showing its failure the same way; nothing when it failed.
template <class T> Task<std::optional<T>> awaitValueShowingErrors(std::weak_ptr<Coordinator*> weak, Task<T> operation) {
    std::exception_ptr failure;
    try {
        co_return co_await std::move(operation);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto* self = alive(weak))
        self->model().presentError(failure);
    co_return std::nullopt;
}

/// The same as a task of its own.
inline Task<void> showingErrors(std::weak_ptr<Coordinator*> weak, Task<void> operation) {
    co_await awaitShowingErrors(std::move(weak), std::move(operation));
}

/// Work off the main thread as a task of its own.
template <class F> Task<void> inBackground(F work) {
    co_await background(std::move(work));
}

/// Asks the engine to continue a job that waits for the user, off the main thread.
inline Task<void> resumeJob(std::shared_ptr<ReleaseEngine> engine, Uuid jobID) {
    auto resume = [engine = std::move(engine), jobID] { engine->resumeJob(jobID); };
    co_await background(std::move(resume));
}

} // namespace qm::coordination

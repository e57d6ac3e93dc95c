#pragma once

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/AppModel.hpp"

#include <exception>
#include <functional>
#include <optional>

namespace qm::settingsTasks {

namespace detail {

template <class T> Task<void> reporting(Task<T> work, std::function<void(TaskOutcome<T>)> done) {
    std::optional<TaskOutcome<T>> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            outcome.emplace();
        } else {
            outcome.emplace(co_await std::move(work));
        }
    } catch (...) {
        if (isCancellation(std::current_exception()))
            throw;
        outcome.emplace(std::current_exception());
    }
    if (done)
        done(std::move(*outcome));
}

} // namespace detail

/// Runs `work` as one of the model's tasks (so it ends when the model goes) and hands how it ended to `done` on the
/// main queue; a cancelled task calls nothing. `done` must check that whatever it touches still exists.
template <class T> TaskHandle run(AppModel& model, Task<T> work, std::function<void(TaskOutcome<T>)> done) {
    return model.startTask(detail::reporting<T>(std::move(work), std::move(done)));
}

/// The user's sentence of an error a task ended with.
inline std::string message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Something went wrong";
    }
}

} // namespace qm::settingsTasks

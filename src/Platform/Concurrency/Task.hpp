#pragma once

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"

#include <atomic>
#include <cassert>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm {

template <class T = void> class Task;

/// Whether an exception is a task's cancellation.
inline bool isCancellation(std::exception_ptr error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace detail {

/// What every main-thread coroutine knows: the queue it resumes on and its cancellation.
class PromiseBase {
public:
    MainQueue* queue() const { return queue_; }
    std::stop_token stopToken() const { return stop_; }
    void bind(MainQueue* queue, std::stop_token stop) {
        queue_ = queue;
        stop_ = std::move(stop);
    }

private:
    MainQueue* queue_ = nullptr;
    std::stop_token stop_;
};

template <class T> class TaskPromise;

template <class T> class TaskResult {
public:
    void return_value(T value) { result_.template emplace<1>(std::move(value)); }
    void unhandled_exception() { result_.template emplace<2>(std::current_exception()); }
    T take() {
        if (result_.index() == 2)
            std::rethrow_exception(std::get<2>(result_));
        return std::move(std::get<1>(result_));
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> result_;
};

template <> class TaskResult<void> {
public:
    void return_void() {}
    void unhandled_exception() { error_ = std::current_exception(); }
    void take() {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

template <class T> class TaskPromise final : public PromiseBase, public TaskResult<T> {
public:
    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> self) noexcept {
            auto next = self.promise().continuation_;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void setContinuation(std::coroutine_handle<> next) { continuation_ = next; }

private:
    std::coroutine_handle<> continuation_;
};

/// The outermost frame of a spawned task; it frees itself when it ends.
class Detached final {
public:
    class promise_type final : public PromiseBase {
    public:
        Detached get_return_object() noexcept {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

struct SpawnState {
    std::stop_source stop;
    std::atomic<bool> done{false};
};

template <class Promise> void resumeOnMain(std::coroutine_handle<Promise> handle) {
    MainQueue* queue = handle.promise().queue();
    assert(queue != nullptr && "a task runs only once spawned on a main queue");
    queue->post([handle] { handle.resume(); });
}

/// Workers of background() and sleepFor() that have started and whose task hasn't resumed yet.
inline std::atomic<std::size_t> workersInFlight{0};

/// The worker's last step: posts the resume, which counts the worker out when it runs on the main queue. Posting is
/// the worker's last touch of anything, so once the count is zero no worker can reach the queue any more.
template <class Promise> void resumeOnMainFromWorker(std::coroutine_handle<Promise> handle) {
    MainQueue* queue = handle.promise().queue();
    assert(queue != nullptr && "a task runs only once spawned on a main queue");
    queue->post([handle] {
        workersInFlight.fetch_sub(1);
        handle.resume();
    });
}

} // namespace detail

/// A lazily started C++20 coroutine of main-thread code. Start it with spawn() or co_await it from another task;
/// it inherits the awaiting task's main queue and cancellation. Exceptions reach the awaiter.
template <class T> class [[nodiscard]] Task final {
public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_)
            handle_.destroy();
    }

    class Awaiter final {
    public:
        explicit Awaiter(std::coroutine_handle<promise_type> child) : child_(child) {}
        bool await_ready() noexcept { return false; }
        template <class Promise> std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept {
            child_.promise().bind(parent.promise().queue(), parent.promise().stopToken());
            child_.promise().setContinuation(parent);
            return child_;
        }
        T await_resume() { return child_.promise().take(); }

    private:
        std::coroutine_handle<promise_type> child_;
    };

    Awaiter operator co_await() && noexcept { return Awaiter(handle_); }

private:
    friend promise_type;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

template <class T> Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

/// How a spawned task ended: its value or its exception.
template <class T> class TaskOutcome final {
public:
    explicit TaskOutcome(T value) : result_(std::in_place_index<0>, std::move(value)) {}
    explicit TaskOutcome(std::exception_ptr error) : result_(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return result_.index() == 0; }
    std::exception_ptr error() const { return hasValue() ? nullptr : std::get<1>(result_); }
    /// The value; rethrows the task's exception.
    T& value() {
        if (!hasValue())
            std::rethrow_exception(std::get<1>(result_));
        return std::get<0>(result_);
    }
    bool wasCancelled() const { return isCancellation(error()); }

private:
    std::variant<T, std::exception_ptr> result_;
};

template <> class TaskOutcome<void> final {
public:
    TaskOutcome() = default;
    explicit TaskOutcome(std::exception_ptr error) : error_(std::move(error)) {}

    bool hasValue() const { return !error_; }
    std::exception_ptr error() const { return error_; }
    void value() const {
        if (error_)
            std::rethrow_exception(error_);
    }
    bool wasCancelled() const { return isCancellation(error_); }

private:
    std::exception_ptr error_;
};

/// A spawned task, seen from outside. Dropping the handle does not stop the task.
class TaskHandle final {
public:
    explicit TaskHandle(std::shared_ptr<detail::SpawnState> state) : state_(std::move(state)) {}

    /// Asks the task to stop: its current or next suspension point throws CancellationError.
    void cancel() { state_->stop.request_stop(); }
    bool isCancelled() const { return state_->stop.stop_requested(); }
    /// True once the task ended and its completion handler ran.
    bool isDone() const { return state_->done.load(); }

private:
    std::shared_ptr<detail::SpawnState> state_;
};

namespace detail {

template <class T>
Detached runSpawned(Task<T> task, std::function<void(TaskOutcome<T>)> onDone, std::shared_ptr<SpawnState> state) {
    std::optional<TaskOutcome<T>> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.emplace();
        } else {
            outcome.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome.emplace(std::current_exception());
    }
    state->done.store(true);
    if (onDone)
        onDone(std::move(*outcome));
}

} // namespace detail

/// Starts `task` on `queue` (its first step runs from the queue, not inside this call). `onDone` runs on the queue
/// with the outcome; the queue must outlive the task.
template <class T>
TaskHandle spawn(MainQueue& queue, Task<T> task,
                 std::function<void(TaskOutcome<std::type_identity_t<T>>)> onDone = {}) {
    auto state = std::make_shared<detail::SpawnState>();
    detail::Detached frame = detail::runSpawned<T>(std::move(task), std::move(onDone), state);
    frame.handle.promise().bind(&queue, state->stop.get_token());
    queue.post([handle = frame.handle] { handle.resume(); });
    return TaskHandle(state);
}

namespace detail {

template <class F, bool takesStop = std::is_invocable_v<F&, std::stop_token>> struct BackgroundResultOf {
    using type = std::invoke_result_t<F&, std::stop_token>;
};
template <class F> struct BackgroundResultOf<F, false> { using type = std::invoke_result_t<F&>; };
template <class F> using BackgroundResult = typename BackgroundResultOf<F>::type;

template <class F> class BackgroundAwaiter final {
    using R = BackgroundResult<F>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;

public:
    explicit BackgroundAwaiter(F work) : work_(std::move(work)) {}

    bool await_ready() noexcept { return false; }

    template <class Promise> void await_suspend(std::coroutine_handle<Promise> handle) {
        stop_ = handle.promise().stopToken();
        workersInFlight.fetch_add(1);
        // The worker writes its result before it posts the resume and touches nothing of this frame afterwards.
        std::thread([this, handle] {
            try {
                if constexpr (std::is_void_v<R>) {
                    call();
                    result_.emplace(true);
                } else {
                    result_.emplace(call());
                }
            } catch (...) {
                error_ = std::current_exception();
            }
            resumeOnMainFromWorker(handle);
        }).detach();
    }

    R await_resume() {
        if (stop_.stop_requested())
            throw CancellationError();
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<R>)
            return std::move(*result_);
    }

private:
    R call() {
        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
            return work_(stop_);
        } else {
            return work_();
        }
    }

    F work_;
    std::stop_token stop_;
    std::optional<Stored> result_;
    std::exception_ptr error_;
};

class SleepAwaiter final {
public:
    SleepAwaiter(Clock& clock, Clock::Duration duration) : clock_(clock), duration_(duration) {}

    bool await_ready() noexcept { return false; }

    template <class Promise> void await_suspend(std::coroutine_handle<Promise> handle) {
        stop_ = handle.promise().stopToken();
        workersInFlight.fetch_add(1);
        std::thread([clock = &clock_, duration = duration_, stop = stop_, handle] {
            clock->sleepFor(duration, stop);
            resumeOnMainFromWorker(handle);
        }).detach();
    }

    void await_resume() const {
        if (stop_.stop_requested())
            throw CancellationError();
    }

private:
    Clock& clock_;
    Clock::Duration duration_;
    std::stop_token stop_;
};

} // namespace detail

/// How many background() and sleepFor() workers are still out: a test that ends while its tasks wait for workers
/// runs its main queue until this is zero, so no worker posts to a queue that is gone.
inline std::size_t backgroundWorkInFlight() {
    return detail::workersInFlight.load();
}

/// co_await background(fn): runs fn (optionally taking the task's std::stop_token) on a worker thread and resumes
/// on the main queue with its value or exception; CancellationError when the task was cancelled meanwhile.
template <class F> detail::BackgroundAwaiter<std::decay_t<F>> background(F&& work) {
    return detail::BackgroundAwaiter<std::decay_t<F>>(std::forward<F>(work));
}

/// co_await sleepFor(clock, d): resumes on the main queue once `d` has passed on `clock`, or at once with
/// CancellationError when the task is cancelled.
inline detail::SleepAwaiter sleepFor(Clock& clock, Clock::Duration duration) {
    return detail::SleepAwaiter(clock, duration);
}

} // namespace qm

#pragma once

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"

#include <atomic>
#include <cassert>
#include <chrono>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <tuple>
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

/// Workers of background() and sleepFor() that have started and whose task hasn't resumed yet.
inline std::atomic<std::size_t> workersInFlight{0};

/// What a worker shares with the task it reports back to. The worker and the task's awaiter own it together, so
/// the worker never reaches into the task's frame: it reads its stop token and queue here and leaves its result
/// here, and the frame may go (its task destroyed) while the worker still runs.
struct WorkerLink {
    MainQueue* queue = nullptr;
    std::stop_token stop;
    std::coroutine_handle<> waiting;
    /// Main thread only: cleared when the awaiter goes before the worker reported back, so nothing is resumed.
    bool awaited = true;

    /// Called on the main thread by the awaiter: counts the worker in.
    template <class Promise> void bind(std::coroutine_handle<Promise> handle) {
        queue = handle.promise().queue();
        stop = handle.promise().stopToken();
        waiting = handle;
        assert(queue != nullptr && "a task runs only once spawned on a main queue");
        workersInFlight.fetch_add(1);
    }
};

/// The worker's last step: hands its share of the link to the resume it posts, which counts the worker out when it
/// runs on the main queue. Posting is the worker's last touch of anything, so once the count is zero no worker can
/// reach the queue any more.
inline void resumeFromWorker(std::shared_ptr<WorkerLink> link) {
    MainQueue* queue = link->queue;
    queue->post([link = std::move(link)] {
        workersInFlight.fetch_sub(1);
        if (link->awaited)
            link->waiting.resume();
    });
}

/// Runs a bound worker's body on a thread of its own; a thread that can't be started counts the worker out again.
template <class Body> void startWorker(Body body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (...) {
        workersInFlight.fetch_sub(1);
        throw;
    }
}

/// The part of an awaiter that owns a worker's link: moving it hands the link over, and its end tells a worker
/// that is still out that nobody waits for it any more.
template <class Link> class LinkOwner {
public:
    explicit LinkOwner(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    LinkOwner(LinkOwner&& other) noexcept : link_(std::exchange(other.link_, nullptr)) {}
    LinkOwner& operator=(LinkOwner&&) = delete;
    LinkOwner(const LinkOwner&) = delete;
    LinkOwner& operator=(const LinkOwner&) = delete;
    ~LinkOwner() {
        if (link_)
            link_->awaited = false;
    }

protected:
    std::shared_ptr<Link> link_;
};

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
            // A cancelled task starts nothing new: its owner (a model that went) may be gone already.
            if (parent.promise().stopToken().stop_requested()) {
                cancelled_ = true;
                return parent;
            }
            child_.promise().bind(parent.promise().queue(), parent.promise().stopToken());
            child_.promise().setContinuation(parent);
            return child_;
        }
        T await_resume() {
            if (cancelled_)
                throw CancellationError();
            return child_.promise().take();
        }

    private:
        std::coroutine_handle<promise_type> child_;
        bool cancelled_ = false;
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

    /// Asks the task to stop: its current or next suspension point throws CancellationError, and it starts no
    /// further work (no child task, no worker, no sleep); a task cancelled before its first step never runs.
    void cancel() { state_->stop.request_stop(); }
    bool isCancelled() const { return state_->stop.stop_requested(); }
    /// True once the task ended and its completion handler ran.
    bool isDone() const { return state_->done.load(); }

private:
    std::shared_ptr<detail::SpawnState> state_;
};

/// A task its holder owns: cancelled when the holder goes, or when another task takes its place. Work that a
/// long-lived object (the app's own updater, a window, a sheet) starts for itself ends with it, rather than
/// reporting to whatever is left, or to a queue that is gone, once the object went.
class OwnedTask final {
public:
    OwnedTask() = default;
    ~OwnedTask() { cancel(); }
    OwnedTask(const OwnedTask&) = delete;
    OwnedTask& operator=(const OwnedTask&) = delete;

    /// Cancels the task held so far and holds this one instead.
    OwnedTask& operator=(TaskHandle handle) {
        cancel();
        handle_ = std::make_unique<TaskHandle>(std::move(handle));
        return *this;
    }
    void cancel() {
        if (handle_)
            handle_->cancel();
        handle_.reset();
    }
    /// A task is held and hasn't ended.
    bool isRunning() const { return handle_ && !handle_->isDone(); }

private:
    // Not an optional: g++ 12 then warns of a handle it thinks may be read before it is set.
    std::unique_ptr<TaskHandle> handle_;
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
/// with the outcome; the queue must outlive the task. The handle is what stops the task: whoever starts work keeps
/// it (an `OwnedTask`, the model's `startTask`) so the work ends with them, or says why it lets it go.
template <class T>
[[nodiscard("work an object starts ends with it: keep the handle (OwnedTask), or let go of it with std::ignore "
            "where the work must outlive its starter")]] TaskHandle
spawn(MainQueue& queue, Task<T> task, std::function<void(TaskOutcome<std::type_identity_t<T>>)> onDone = {}) {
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

/// A worker's side of background(): the work, its stop token and the slot for its result or error.
template <class F, class Stored> struct BackgroundLink final : WorkerLink {
    explicit BackgroundLink(F work) : work(std::move(work)) {}
    F work;
    std::optional<Stored> result;
    std::exception_ptr error;
};

/// `cancellable`: a task cancelled while the work runs gets CancellationError instead of its outcome.
template <class F, bool cancellable>
class BackgroundAwaiter final
    : LinkOwner<BackgroundLink<F, std::conditional_t<std::is_void_v<BackgroundResult<F>>, bool, BackgroundResult<F>>>> {
    using R = BackgroundResult<F>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    using Link = BackgroundLink<F, Stored>;

public:
    explicit BackgroundAwaiter(F work) : LinkOwner<Link>(std::make_shared<Link>(std::move(work))) {}

    bool await_ready() noexcept { return false; }

    /// Resumes at once, without starting the work, when the task is cancelled already.
    template <class Promise> bool await_suspend(std::coroutine_handle<Promise> handle) {
        if (handle.promise().stopToken().stop_requested()) {
            startedCancelled_ = true;
            return false;
        }
        this->link_->bind(handle);
        // The worker holds the link, never this frame.
        startWorker([link = this->link_]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    call(*link);
                    link->result.emplace(true);
                } else {
                    link->result.emplace(call(*link));
                }
            } catch (...) {
                link->error = std::current_exception();
            }
            resumeFromWorker(std::move(link));
        });
        return true;
    }

    R await_resume() {
        Link& link = *this->link_;
        if (startedCancelled_ || (cancellable && link.stop.stop_requested()))
            throw CancellationError();
        if (link.error)
            std::rethrow_exception(link.error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*link.result);
    }

private:
    static R call(Link& link) {
        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
            return link.work(link.stop);
        } else {
            return link.work();
        }
    }

    bool startedCancelled_ = false;
};

/// A worker's side of sleepFor(): the clock (shared when the caller shared it) and the duration.
struct SleepLink final : WorkerLink {
    std::shared_ptr<Clock> owned;
    Clock* clock = nullptr;
    Clock::Duration duration{};
};

class SleepAwaiter final : LinkOwner<SleepLink> {
public:
    SleepAwaiter(std::shared_ptr<Clock> owned, Clock& clock, Clock::Duration duration)
        : LinkOwner<SleepLink>(std::make_shared<SleepLink>()) {
        link_->owned = std::move(owned);
        link_->clock = &clock;
        link_->duration = duration;
    }

    bool await_ready() noexcept { return false; }

    template <class Promise> bool await_suspend(std::coroutine_handle<Promise> handle) {
        if (handle.promise().stopToken().stop_requested())
            return false;
        link_->bind(handle);
        startWorker([link = link_]() mutable {
            link->clock->sleepFor(link->duration, link->stop);
            resumeFromWorker(std::move(link));
        });
        return true;
    }

    void await_resume() const {
        if (link_->stop.stop_requested())
            throw CancellationError();
    }
};

} // namespace detail

/// How many background() and sleepFor() workers are still out: a test that ends while its tasks wait for workers
/// runs its main queue until this is zero, so no worker posts to a queue that is gone.
inline std::size_t backgroundWorkInFlight() {
    return detail::workersInFlight.load();
}

/// Runs a test's main queue until no worker is out and nothing is posted: what a test does before its queue goes,
/// so no worker posts to a queue that is gone. A task that hadn't taken its first step takes it here.
inline bool runUntilSettled(ManualMainQueue& queue,
                            std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
    return queue.runUntil([&] { return backgroundWorkInFlight() == 0 && queue.pendingCount() == 0; }, limit);
}

/// co_await background(fn): runs fn (optionally taking the task's std::stop_token) on a worker thread and resumes
/// on the main queue with its value or exception; CancellationError when the task was cancelled meanwhile, and at
/// once, without running fn, when it was cancelled before. The worker owns fn: whatever fn uses must be owned by
/// its captures (shared services by shared_ptr, never the model's `this`).
template <class F> detail::BackgroundAwaiter<std::decay_t<F>, true> background(F&& work) {
    return detail::BackgroundAwaiter<std::decay_t<F>, true>(std::forward<F>(work));
}

/// background() for work whose outcome must be kept once it has started: a task cancelled while fn runs still
/// resumes with its value or exception. A task cancelled before gets CancellationError and fn never runs.
template <class F> detail::BackgroundAwaiter<std::decay_t<F>, false> backgroundToTheEnd(F&& work) {
    return detail::BackgroundAwaiter<std::decay_t<F>, false>(std::forward<F>(work));
}

/// co_await sleepFor(clock, d): resumes on the main queue once `d` has passed on `clock`, or at once with
/// CancellationError when the task is cancelled. `clock` must outlive the sleep.
inline detail::SleepAwaiter sleepFor(Clock& clock, Clock::Duration duration) {
    return detail::SleepAwaiter(nullptr, clock, duration);
}

/// sleepFor() on a shared clock, which the sleeping worker holds until it reports back.
inline detail::SleepAwaiter sleepFor(std::shared_ptr<Clock> clock, Clock::Duration duration) {
    Clock& held = *clock;
    return detail::SleepAwaiter(std::move(clock), held, duration);
}

} // namespace qm

#pragma once

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Concurrency/MainQueue.hpp"

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace qm {

/// An unbounded stream of values: many producers on any thread, one consumer that either blocks in receive() or
/// awaits next() from a main-thread task. Values arrive in sending order; nothing is dropped.
template <class T> class Channel final {
public:
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    /// Queues a value; false (and the value dropped) once the channel is closed.
    bool send(T value) {
        std::function<void()> waiter;
        {
            // Notify under the lock: the consumer may drop the channel once it has the value, so a producer's last
            // touch of the channel is its unlock. The waiter only posts to the main queue.
            std::lock_guard lock(mutex_);
            if (closed_)
                return false;
            items_.push_back(std::move(value));
            waiter = std::exchange(waiter_, nullptr);
            available_.notify_all();
        }
        if (waiter)
            waiter();
        return true;
    }

    /// Ends the stream: values already queued are still received, then receive() and next() give none.
    void close() {
        std::function<void()> waiter;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            waiter = std::exchange(waiter_, nullptr);
            available_.notify_all();
        }
        if (waiter)
            waiter();
    }

    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    /// Blocks until a value arrives; none once the channel is closed and drained, or when `stop` is requested.
    std::optional<T> receive(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        available_.wait(lock, stop, [&] { return !items_.empty() || closed_; });
        return popLocked();
    }

    /// receive() that gives up after `limit` of real time; for callers that must never hang.
    std::optional<T> receiveFor(std::chrono::steady_clock::duration limit) {
        std::unique_lock lock(mutex_);
        available_.wait_for(lock, limit, [&] { return !items_.empty() || closed_; });
        return popLocked();
    }

    std::optional<T> tryReceive() {
        std::lock_guard lock(mutex_);
        return popLocked();
    }

    /// Awaited from a main-thread task: resumes on the main queue with the next value, or none once closed and
    /// drained. Cancelling the task ends the wait with CancellationError and leaves queued values in place.
    class NextAwaiter final {
    public:
        explicit NextAwaiter(Channel& channel) : channel_(channel) {}

        bool await_ready() {
            std::lock_guard lock(channel_.mutex_);
            return !channel_.items_.empty() || channel_.closed_;
        }

        template <class Promise> bool await_suspend(std::coroutine_handle<Promise> handle) {
            MainQueue* queue = handle.promise().queue();
            stop_ = handle.promise().stopToken();
            {
                std::lock_guard lock(channel_.mutex_);
                if (!channel_.items_.empty() || channel_.closed_)
                    return false;
                channel_.waiter_ = [queue, handle] { queue->post([handle] { handle.resume(); }); };
            }
            // The frame resumes only through the main queue, which this thread is running, so registering the
            // cancel hook after unlocking cannot race with the resume.
            onCancel_.emplace(stop_, std::function<void()>([this] {
                                  std::function<void()> waiter;
                                  {
                                      std::lock_guard lock(channel_.mutex_);
                                      waiter = std::exchange(channel_.waiter_, nullptr);
                                  }
                                  if (waiter)
                                      waiter();
                              }));
            return true;
        }

        std::optional<T> await_resume() {
            onCancel_.reset();
            if (stop_.stop_requested())
                throw CancellationError();
            return channel_.tryReceive();
        }

    private:
        Channel& channel_;
        std::stop_token stop_;
        std::optional<std::stop_callback<std::function<void()>>> onCancel_;
    };

    NextAwaiter next() { return NextAwaiter(*this); }

private:
    std::optional<T> popLocked() {
        if (items_.empty())
            return std::nullopt;
        std::optional<T> value(std::move(items_.front()));
        items_.pop_front();
        return value;
    }

    mutable std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<T> items_;
    bool closed_ = false;
    std::function<void()> waiter_;
};

} // namespace qm

#pragma once

#include "Platform/Observation/ObservationRegistrar.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace qm {

/// A value whose readers inside a tracking pass (withObservationTracking, ObservationLoop) are told when it
/// changes. Assigning an equal value notifies nobody; mutate() always notifies, because an in-place change of
/// one entry of a collection is a change even when nobody compares. Thread-safe; observers are called after
/// the new value is stored, on the thread that stored it, with no lock held.
template <class T> class Observable final {
public:
    Observable() : Observable(T{}) {}
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    /// A copy of the value; inside a tracking pass the read is recorded.
    T get() const {
        std::lock_guard lock(registrar_->mutex());
        registrar_->recordAccessLocked();
        return value_;
    }

    /// Reads a part of the value without copying the whole, recorded like get(). `read` runs under the value's
    /// lock, so it must not touch any observable.
    template <class F> auto read(F&& read) const {
        std::lock_guard lock(registrar_->mutex());
        registrar_->recordAccessLocked();
        return std::forward<F>(read)(static_cast<const T&>(value_));
    }

    /// Stores the value; observers are notified only when it differs from the stored one.
    void set(T value) {
        std::vector<std::shared_ptr<ObservationPass>> observers;
        {
            std::lock_guard lock(registrar_->mutex());
            if (value_ == value)
                return;
            // The old value ends up in `value` and goes after the lock is given back.
            using std::swap;
            swap(value_, value);
            observers = registrar_->takeObserversLocked();
        }
        ObservationRegistrar::fire(observers);
    }

    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    /// Changes the value in place and always notifies. `change` runs under the value's lock, so it
    /// must not touch any observable.
    template <class F> void mutate(F&& change) {
        std::vector<std::shared_ptr<ObservationPass>> observers;
        {
            std::lock_guard lock(registrar_->mutex());
            std::forward<F>(change)(value_);
            observers = registrar_->takeObserversLocked();
        }
        ObservationRegistrar::fire(observers);
    }

    /// How many tracking passes watch the value now (for tests).
    std::size_t observerCount() const { return registrar_->observerCount(); }

private:
    std::shared_ptr<ObservationRegistrar> registrar_ = std::make_shared<ObservationRegistrar>();
    T value_;
};

} // namespace qm

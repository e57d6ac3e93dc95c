#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

class ObservationRegistrar;

/// One tracking pass: the observables its body read and the callback to call, once, when the first of them
/// changes. Shared between the tracking thread and any thread that changes an observable it read.
class ObservationPass final : public std::enable_shared_from_this<ObservationPass> {
public:
    explicit ObservationPass(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    ObservationPass(const ObservationPass&) = delete;
    ObservationPass& operator=(const ObservationPass&) = delete;

    /// Calls the change callback unless it ran already, and stops watching every observable of the pass.
    void fire();
    bool hasFired() const;

    /// The pass that records reads on this thread, or none outside a tracking body.
    static ObservationPass* current();

private:
    friend class ObservationRegistrar;
    friend class ObservationScope;

    /// Records that the pass watches `registrar` under `id`; false once the pass has fired (nothing to watch).
    bool attach(const std::shared_ptr<ObservationRegistrar>& registrar, std::uint64_t id);

    mutable std::mutex mutex_;
    std::function<void()> onChange_;
    bool fired_ = false;
    std::vector<std::pair<std::weak_ptr<ObservationRegistrar>, std::uint64_t>> watched_;
};

/// Makes `pass` the current one on this thread for the scope's lifetime (restoring the outer one after it).
class ObservationScope final {
public:
    explicit ObservationScope(ObservationPass* pass);
    ~ObservationScope();
    ObservationScope(const ObservationScope&) = delete;
    ObservationScope& operator=(const ObservationScope&) = delete;

private:
    ObservationPass* outer_;
};

/// The observers of one observable. The owner's value is guarded by `mutex()` too, so a read and its
/// registration happen together: a change either comes before the read or reaches the registered pass.
class ObservationRegistrar final : public std::enable_shared_from_this<ObservationRegistrar> {
public:
    ObservationRegistrar() = default;
    ObservationRegistrar(const ObservationRegistrar&) = delete;
    ObservationRegistrar& operator=(const ObservationRegistrar&) = delete;

    std::mutex& mutex() const { return mutex_; }

    /// Registers the current pass of this thread, if any. The caller holds `mutex()`.
    void recordAccessLocked();
    /// Takes every registered pass; the caller holds `mutex()` and fires them after unlocking.
    std::vector<std::shared_ptr<ObservationPass>> takeObserversLocked();
    /// Fires the passes taken above. Called without holding `mutex()`.
    static void fire(const std::vector<std::shared_ptr<ObservationPass>>& passes);

    /// How many passes watch this observable now (for tests).
    std::size_t observerCount() const;

private:
    friend class ObservationPass;
    void detach(std::uint64_t id);

    mutable std::mutex mutex_;
    std::uint64_t nextID_ = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<ObservationPass>> observers_;
};

} // namespace qm

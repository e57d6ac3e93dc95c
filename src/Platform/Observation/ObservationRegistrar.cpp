#include "Platform/Observation/ObservationRegistrar.hpp"

namespace qm {
namespace {
thread_local ObservationPass* currentPass = nullptr;
} // namespace

ObservationPass* ObservationPass::current() {
    return currentPass;
}

bool ObservationPass::hasFired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

bool ObservationPass::attach(const std::shared_ptr<ObservationRegistrar>& registrar, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (fired_)
        return false;
    watched_.emplace_back(registrar, id);
    return true;
}

void ObservationPass::fire() {
    std::function<void()> callback;
    decltype(watched_) watched;
    {
        std::lock_guard lock(mutex_);
        if (fired_)
            return;
        fired_ = true;
        callback = std::move(onChange_);
        watched = std::move(watched_);
    }
    // Unregister first, so observables that never change again don't keep collecting spent passes.
    for (auto& [weakRegistrar, id] : watched)
        if (auto registrar = weakRegistrar.lock())
            registrar->detach(id);
    if (callback)
        callback();
}

ObservationScope::ObservationScope(ObservationPass* pass) : outer_(currentPass) {
    currentPass = pass;
}

ObservationScope::~ObservationScope() {
    currentPass = outer_;
}

void ObservationRegistrar::recordAccessLocked() {
    ObservationPass* pass = currentPass;
    if (pass == nullptr)
        return;
    // A body that reads the same value twice registers once.
    for (const auto& [id, observer] : observers_)
        if (observer.get() == pass)
            return;
    const std::uint64_t id = nextID_++;
    // Lock order: registrar, then pass. fire() never holds its pass lock while taking a registrar's.
    if (pass->attach(shared_from_this(), id))
        observers_.emplace(id, pass->shared_from_this());
}

std::vector<std::shared_ptr<ObservationPass>> ObservationRegistrar::takeObserversLocked() {
    std::vector<std::shared_ptr<ObservationPass>> out;
    out.reserve(observers_.size());
    for (auto& [id, pass] : observers_)
        out.push_back(std::move(pass));
    observers_.clear();
    return out;
}

void ObservationRegistrar::fire(const std::vector<std::shared_ptr<ObservationPass>>& passes) {
    for (const auto& pass : passes)
        pass->fire();
}

std::size_t ObservationRegistrar::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

void ObservationRegistrar::detach(std::uint64_t id) {
    std::shared_ptr<ObservationPass> released;
    {
        std::lock_guard lock(mutex_);
        auto it = observers_.find(id);
        if (it == observers_.end())
            return;
        released = std::move(it->second);
        observers_.erase(it);
    }
    // `released` may be the last owner of its pass; it goes after the lock is given back.
}

} // namespace qm

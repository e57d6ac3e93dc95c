/*
 * Keeps items in a map keyed by (service, account), with one mutex around every access. Each
 * overridden operation takes the lock, then checks the failure switch, then touches the map, so a
 * set failure leaves the items unread and unchanged.
 */
#include "Platform/Keychain/InMemoryKeychain.hpp"

namespace qm {

// The caller must hold mutex_, which isn't recursive, so this can't lock it itself.
void InMemoryKeychain::throwIfFailing() const {
    if (failure_)
        throw KeychainError(*failure_, failureStatus_, failureKind_);
}

std::optional<std::string> InMemoryKeychain::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    auto it = items_.find({service, account});
    if (it == items_.end())
        return std::nullopt;
    return it->second.secret;
}

bool InMemoryKeychain::exists(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    return items_.contains({service, account});
}

void InMemoryKeychain::save(const std::string& service, const std::string& account, const std::string& label,
                            const std::string& secret) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    // Saving a pair twice leaves one item, with the second label and secret.
    items_[{service, account}] = Item{label, secret};
}

bool InMemoryKeychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    return items_.erase({service, account}) > 0;
}

std::vector<std::string> InMemoryKeychain::accounts(const std::string& service) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    std::vector<std::string> out;
    for (const auto& [key, item] : items_)
        if (key.first == service)
            out.push_back(key.second);
    return out; // the map keeps them sorted and unique
}

// Doesn't check the failure switch, so a test can inspect the items while a failure is set.
std::optional<InMemoryKeychain::Item> InMemoryKeychain::item(const std::string& service,
                                                             const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

// A message of none ends the failure; status and kind then have no effect.
void InMemoryKeychain::setFailure(std::optional<std::string> message, int status, KeychainError::Kind kind) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
    failureStatus_ = status;
    failureKind_ = kind;
}

} // namespace qm

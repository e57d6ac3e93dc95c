#pragma once

#include "Platform/Keychain/Keychain.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace qm {

/// A keychain kept in memory, for tests of the modules that use one.
class InMemoryKeychain final : public Keychain {
public:
    struct Item {
        std::string label;
        std::string secret;
        bool operator==(const Item&) const = default;
    };

    InMemoryKeychain() = default;
    InMemoryKeychain(const InMemoryKeychain&) = delete;
    InMemoryKeychain& operator=(const InMemoryKeychain&) = delete;

    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    bool exists(const std::string& service, const std::string& account) override;
    void save(const std::string& service, const std::string& account, const std::string& label,
              const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;
    std::vector<std::string> accounts(const std::string& service) override;

    /// The stored item with its label, for checks in tests.
    std::optional<Item> item(const std::string& service, const std::string& account) const;
    /// While set, every operation throws KeychainError with this text, status and kind (a locked or refusing
    /// keychain, or one that no longer answers).
    void setFailure(std::optional<std::string> message, int status = 0,
                    KeychainError::Kind kind = KeychainError::Kind::failed);

private:
    void throwIfFailing() const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Item> items_;
    std::optional<std::string> failure_;
    int failureStatus_ = 0;
    KeychainError::Kind failureKind_ = KeychainError::Kind::failed;
};

} // namespace qm

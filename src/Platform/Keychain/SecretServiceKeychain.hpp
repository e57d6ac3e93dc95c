#pragma once

#include "Platform/Keychain/Keychain.hpp"

namespace qm {

/// The keychain on the freedesktop Secret Service (libsecret), in the default collection.
/// Items carry the attributes "service" and "account"; items with those attributes written by
/// other programs (secret-tool, for one) are found too. When no Secret Service answers on the session bus, every
/// operation throws KeychainError of kind unreachable.
class SecretServiceKeychain final : public Keychain {
public:
    SecretServiceKeychain() = default;
    SecretServiceKeychain(const SecretServiceKeychain&) = delete;
    SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

    /// True when a Secret Service answers on the session bus.
    static bool isReachable();

    std::optional<std::string> read(const std::string& service, const std::string& account) override;
    bool exists(const std::string& service, const std::string& account) override;
    void save(const std::string& service, const std::string& account, const std::string& label,
              const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;
    std::vector<std::string> accounts(const std::string& service) override;
};

} // namespace qm

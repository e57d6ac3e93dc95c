#pragma once

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

class KeychainError final : public Error {
public:
    enum class Kind {
        failed,      ///< the store answered and refused
        unreachable, ///< no store answers: nothing can be kept until one runs
    };

    explicit KeychainError(std::string message, int status = 0, Kind kind = Kind::failed)
        : Error(std::move(message)), status_(status), kind_(kind) {}
    /// The store's own error code when it gave one (the Secret Service's error code), else 0.
    int status() const noexcept { return status_; }
    Kind kind() const noexcept { return kind_; }

private:
    int status_;
    Kind kind_;
};

/// Generic secret items, each named by the pair (service, account) and shown with a label.
/// Every operation is thread-safe. A failure to reach or use the store throws KeychainError;
/// an item that isn't there is not a failure.
class Keychain {
public:
    virtual ~Keychain() = default;

    /// The secret of the item, or none when there is no such item.
    virtual std::optional<std::string> read(const std::string& service, const std::string& account) = 0;
    virtual bool exists(const std::string& service, const std::string& account) = 0;
    /// Creates the item or replaces its secret and label in one step; a reader never sees it missing.
    virtual void save(const std::string& service, const std::string& account, const std::string& label,
                      const std::string& secret) = 0;
    /// Deletes the item; true when there was one.
    virtual bool remove(const std::string& service, const std::string& account) = 0;
    /// The accounts of every item of the service, sorted ascending, each once.
    virtual std::vector<std::string> accounts(const std::string& service) = 0;

protected:
    Keychain() = default;
    Keychain(const Keychain&) = default;
    Keychain& operator=(const Keychain&) = default;
};

} // namespace qm

#pragma once

#include <optional>
#include <string>

namespace qm {

/// One secret per account (an R2 access key's secret, an FTP password). Calls are synchronous and may wait for
/// the keychain, so callers on the main thread keep them rare.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    /// The stored secret, or none: a missing item, a refusing or locked keychain and a secret that isn't UTF-8
    /// text all read as none.
    virtual std::optional<std::string> read(const std::string& account) const = 0;
    /// Whether an item is stored, without reading its secret; any failure answers false.
    virtual bool exists(const std::string& account) const = 0;
    /// Stores the secret, replacing an earlier one in one step; when saving fails the earlier one stays.
    /// Throws ReleaseLock with the sentence for the user.
    virtual void save(const std::string& secret, const std::string& account) = 0;
    /// Removes the item; a missing item or a failure is silent.
    virtual void remove(const std::string& account) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore&) = default;
    SecretStore& operator=(const SecretStore&) = default;
};

} // namespace qm

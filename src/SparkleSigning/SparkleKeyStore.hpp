#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// The update keys (Ed25519) that sign each app's update archives, by account name.
/// Operations block; they throw SparkleKeyError for refusals and failed tool runs, and pass on the tool
/// runner's and the file system's errors.
class SparkleKeyStore {
public:
    virtual ~SparkleKeyStore() = default;

    /// The names of all keys, sorted ascending. Never fails.
    virtual std::vector<std::string> listAccounts() = 0;
    /// The key's public key text (Base64 of 32 bytes), or none when there is no usable key of that name.
    virtual std::optional<std::string> publicKey(const std::string& account) = 0;
    /// Makes a new key; refuses a name that is taken. Gives the new public key text.
    virtual std::string createKey(const std::string& account) = 0;
    virtual void exportBackup(const std::string& account, const std::filesystem::path& backup) = 0;
    /// The Base64 Ed25519 signature of the whole archive.
    virtual std::string sign(const std::filesystem::path& archive, const std::string& account,
                             std::stop_token stop = {}) = 0;
    /// Adds the key in a backup under a name that is not taken.
    virtual void restoreBackup(const std::filesystem::path& backup, const std::string& account) = 0;

protected:
    SparkleKeyStore() = default;
    SparkleKeyStore(const SparkleKeyStore&) = default;
    SparkleKeyStore& operator=(const SparkleKeyStore&) = default;
};

} // namespace qm

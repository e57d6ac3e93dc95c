#pragma once

#include "Platform/Keychain/Keychain.hpp"
#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"
#include "SparkleSigning/SparkleTools.hpp"

namespace qm {

/// The live key store: the update framework's own generate_keys and sign_update keep the keys in the keychain
/// and do all key work; this store never holds a private key. It lists the accounts from the keychain itself.
/// Holds no mutable state; operations may run at the same time.
class KeychainSparkleKeyStore final : public SparkleKeyStore {
public:
    static constexpr double generateKeysTimeout = 120;
    static constexpr double signUpdateTimeout = 600;

    /// The runner and the keychain must outlive the store.
    KeychainSparkleKeyStore(ToolRunning& runner, SparkleTools tools, Keychain& keychain);

    std::vector<std::string> listAccounts() override;
    std::optional<std::string> publicKey(const std::string& account) override;
    std::string createKey(const std::string& account) override;
    /// The tool writes the backup beside its place and it is moved over any earlier file only once complete,
    /// so a failed export leaves the earlier file as it was.
    void exportBackup(const std::string& account, const std::filesystem::path& backup) override;
    std::string sign(const std::filesystem::path& archive, const std::string& account,
                     std::stop_token stop = {}) override;
    void restoreBackup(const std::filesystem::path& backup, const std::string& account) override;

    CommandPlan generateKeysPlan(std::vector<std::string> arguments) const;
    CommandPlan signUpdatePlan(const std::filesystem::path& archive, const std::string& account) const;

private:
    ToolRunning* runner_;
    SparkleTools tools_;
    Keychain* keychain_;
};

} // namespace qm

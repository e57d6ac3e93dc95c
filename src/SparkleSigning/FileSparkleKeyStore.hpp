#pragma once

#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"
#include "SparkleSigning/SparkleTools.hpp"

namespace qm {

/// The simulated key store: each key is a file "<safe name>.key" in a folder of its own, holding the standard
/// Base64 of the 32-byte Ed25519 seed without a final newline, mode 0600 from its first byte. Key work is done
/// here; only signing runs the sign_update tool (with "-f"). No key file is ever replaced or deleted.
class FileSparkleKeyStore final : public SparkleKeyStore {
public:
    static constexpr double signUpdateTimeout = 600;

    /// Creates the folder with mode 0700 when missing; never fails. The runner must outlive the store.
    FileSparkleKeyStore(std::filesystem::path root, ToolRunning& runner, SparkleTools tools);

    std::vector<std::string> listAccounts() override;
    std::optional<std::string> publicKey(const std::string& account) override;
    std::string createKey(const std::string& account) override;
    /// Replaces any earlier file at the backup's place in one step; a failed write leaves it as it was.
    void exportBackup(const std::string& account, const std::filesystem::path& backup) override;
    std::string sign(const std::filesystem::path& archive, const std::string& account,
                     std::stop_token stop = {}) override;
    void restoreBackup(const std::filesystem::path& backup, const std::string& account) override;

    /// <root>/<safe name of the account>.key
    std::filesystem::path keyFile(const std::string& account) const;
    const std::filesystem::path& root() const { return root_; }

private:
    /// The key file's text, trimmed and registered as a secret; none when missing or not UTF-8 text.
    std::optional<std::string> readKeyText(const std::string& account) const;
    /// Creates the key file without ever replacing a readable key (two writers can't both win).
    void createKeyFile(const std::string& account, const std::string& text) const;

    std::filesystem::path root_;
    ToolRunning* runner_;
    SparkleTools tools_;
};

} // namespace qm

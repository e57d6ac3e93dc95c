#pragma once

#include "Platform/Keychain/Keychain.hpp"
#include "Quillmark/Model/SecretStore.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace qm {

/// Secrets as keychain items of one service, one item per account, each with a label made from the account.
/// Every secret read or saved is registered with the redactor, so no log line or command line shows it.
class KeychainSecretStore final : public SecretStore {
public:
    using Label = std::function<std::string(const std::string& account)>;

    static constexpr std::string_view r2Service = "dev.quillmark.r2-access-key";
    static constexpr std::string_view ftpService = "dev.quillmark.ftp-password";

    /// `keychain` must outlive the store.
    KeychainSecretStore(Keychain& keychain, std::string service, Label label);

    /// R2 secret keys by access key id, labelled "Quillmark R2 access key <key id>".
    static KeychainSecretStore r2Secrets(Keychain& keychain);
    /// FTP passwords by login key (FTPUploadSettings::summary), labelled "Quillmark FTP password for <login key>".
    static KeychainSecretStore ftpPasswords(Keychain& keychain);

    const std::string& service() const { return service_; }
    std::string label(const std::string& account) const { return label_(account); }

    std::optional<std::string> read(const std::string& account) const override;
    bool exists(const std::string& account) const override;
    /// Throws ReleaseLock "The secret couldn't be saved in your Keychain (error <status>).", or
    /// `unreachableMessage` when no keychain answers at all.
    void save(const std::string& secret, const std::string& account) override;

    /// Why a secret wasn't kept when no Secret Service runs: nothing would hold it past this moment.
    static constexpr std::string_view unreachableMessage =
        "The secret wasn't saved: no keyring is running on this computer to keep it (no Secret Service answers). "
        "Start your desktop's keyring, then save again.";
    void remove(const std::string& account) override;

private:
    Keychain* keychain_;
    std::string service_;
    Label label_;
};

} // namespace qm

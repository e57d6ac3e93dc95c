#pragma once

#include "BuildEngine/SigningIdentityProviding.hpp"
#include "Diagnostics/DiagnosticLog.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// The signing identities of this machine: the certificates kept in the identities folder under the data
/// folder, each file a PEM certificate (its first certificate counts), a DER certificate, or a PKCS#12 file
/// without a password (legacy RC2 encryption, as Keychain Access writes it, included). Only "Developer ID
/// Application:" certificates are listed, latest expiry first; a file that holds no readable certificate is
/// named in the log.
class KeychainSigningIdentities final : public SigningIdentityProviding {
public:
    /// Files larger than this are no certificates and are skipped unread.
    static constexpr std::uintmax_t maximumFileSize = 1024 * 1024;

    explicit KeychainSigningIdentities(std::filesystem::path folder, DiagnosticLog log = DiagnosticLog("app"))
        : folder_(std::move(folder)), log_(std::move(log)) {}

    /// The identities folder inside a data folder.
    static std::filesystem::path identitiesFolder(const std::filesystem::path& dataFolder) {
        return dataFolder / "identities";
    }

    /// Never throws: an unreadable folder gives an empty list and an unreadable file is skipped.
    std::vector<SigningIdentity> listIdentities() override;

    /// The identity of one certificate file's bytes, whatever its subject; none when no certificate is in it.
    static std::optional<SigningIdentity> readCertificate(std::string_view bytes);
    /// The ten characters of a name's closing "(TEAMID12AB)", or empty text.
    static std::string teamID(const std::string& name);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    DiagnosticLog log_;
};

} // namespace qm

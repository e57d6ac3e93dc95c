#pragma once

#include "Hosting/FTPLogin.hpp"
#include "Quillmark/Model/SecretStore.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"

namespace qm {

/// The FTP login of an upload: the settings' user with the password saved for their login key
/// (FTPUploadSettings::passwordAccount), read from the store each time curl needs it. Reads may wait for the
/// keychain, so the FTP client calls it off the main thread.
class StoredFTPLogin final : public FTPLoginProviding {
public:
    /// `store` must outlive the login.
    StoredFTPLogin(FTPUploadSettings settings, const SecretStore& store)
        : settings_(std::move(settings)), store_(&store) {}

    /// Throws FTPError::passwordMissing naming the login key when no password is saved (or it can't be read).
    FTPLogin loadLogin() override;

private:
    FTPUploadSettings settings_;
    const SecretStore* store_;
};

} // namespace qm

#pragma once

#include "Hosting/FTPClient.hpp"
#include "Hosting/R2Host.hpp"
#include "Quillmark/Model/AppEnvironment.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qm {

/// The FTP client of an upload or a connection check: the simulated server when the environment simulates FTP,
/// else curl with the typed password when one is given (never reading the keychain), or with the password stored
/// for the login, read only when curl needs it.
std::shared_ptr<FTPClient> makeFTPClient(const AppEnvironment& env, const FTPUploadSettings& settings,
                                         const std::optional<std::string>& typedPassword);

/// The R2 store of an upload or a connection check: the simulated bucket folders when the environment simulates
/// Cloudflare, else the account's S3 endpoint. Either needs a secret: a typed one that isn't blank is used, trimmed
/// of surrounding white space and line breaks (a pasted secret often brings a newline along) and registered with
/// the redactor; otherwise the secret stored for the settings' access key is read before each request, and without
/// one every request fails with R2Error::accessKeyMissing.
std::shared_ptr<const R2Host> makeR2Host(const AppEnvironment& env, const R2UploadSettings& settings,
                                         const std::optional<std::string>& typedSecret = std::nullopt);

/// How the upload flow reaches the hosts. Empty functions use makeR2Host and makeFTPClient (without a typed
/// password); tests point them at servers of their own, such as an S3-compatible server on loopback or an FTPS
/// server whose certificate they made.
struct UploadClients {
    std::function<std::shared_ptr<const R2Host>(const R2UploadSettings&)> r2Host;
    std::function<std::shared_ptr<FTPClient>(const FTPUploadSettings&)> ftpClient;
};

} // namespace qm

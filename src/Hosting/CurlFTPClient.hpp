#pragma once

#include "Hosting/CurlRunning.hpp"
#include "Hosting/FTPClient.hpp"
#include "Hosting/FTPError.hpp"
#include "Hosting/FTPLogin.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The FTP client over the system's curl: one curl run (one new connection) per step, the login written to curl's
/// standard input for every run. An immutable value; several threads may use one at once.
class CurlFTPClient final : public FTPClient {
public:
    /// Host name: ASCII letters, digits, "-" and "." only (checked at every run).
    std::string server;
    /// Absent: curl's default FTP port.
    std::optional<int> port;
    FTPUploadSettings::Security security = FTPUploadSettings::Security::tls;
    std::shared_ptr<FTPLoginProviding> login;
    std::shared_ptr<CurlRunning> runner;
    /// A certificate bundle to verify the server with, instead of the system's.
    std::optional<std::filesystem::path> caCertificate;

    CurlFTPClient(std::string server, std::optional<int> port, FTPUploadSettings::Security security,
                  std::shared_ptr<FTPLoginProviding> login, std::shared_ptr<CurlRunning> runner,
                  std::optional<std::filesystem::path> caCertificate = std::nullopt);

    std::optional<std::vector<std::string>> listFolder(const std::string& folder, std::stop_token stop) override;
    std::optional<FTPRemoteFile> fileSize(const FTPPath& path, std::stop_token stop) override;
    std::optional<std::string> download(const FTPPath& path, std::int64_t maxBytes, std::stop_token stop) override;
    void upload(const std::filesystem::path& local, const FTPPath& path, std::int64_t size, bool replacing,
                const FTPProgress& progress, std::stop_token stop) override;

    /// The full argument list of a run: the fixed arguments, the TLS ones, the CA file, then the operation's.
    std::vector<std::string> arguments(const std::vector<std::string>& operation) const;
    /// The one configuration line: user = "<user>:<password>" and a line feed, both escaped.
    static std::string configLine(const FTPLogin& login);
    /// Backslash escapes for tab, line feed, vertical tab, carriage return, double quote and backslash.
    static std::string escapeConfigValue(std::string_view text);
    /// The ftp:// address of a folder and a name, every segment percent-encoded; "%2F" first for a folder
    /// counted from the server's top.
    std::string url(std::string_view folder, std::string_view name) const;
    /// The FTPError for a curl exit status; `errorText` is the run's standard error.
    FTPError errorForStatus(std::int32_t status, std::string_view errorText, const FTPPath& path, std::string_view name,
                            std::string_view folderAsGiven) const;

    /// The names in a listing (curl's --list-only output): one a line, the last "/"-separated piece of each.
    static std::vector<std::string> listedNames(std::string_view listing);
    /// The size in the first "Content-Length:" line (any letter case) of curl's -I output; lines end at CR or LF.
    static std::optional<std::int64_t> contentLength(std::string_view headers);

    /// A listing is cut once this many bytes have arrived.
    static constexpr std::int64_t listingLimit = 4'194'304;

private:
    CurlResult run(const std::vector<std::string>& operation, const CurlOutputHandler& onOutput,
                   const CurlErrorHandler& onError, std::stop_token stop) const;
    void replace(const FTPPath& path, const FTPPath& temp, const FTPPath& old, std::stop_token stop);
};

} // namespace qm

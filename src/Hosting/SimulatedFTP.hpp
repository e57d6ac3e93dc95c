#pragma once

#include "Hosting/FTPClient.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace qm {

class Clock;

/// An FTP server played by a local folder: root/server/<folder>/<name>. A server whose name begins with "denied."
/// refuses the login; an upload into a folder with a component "locked" is refused. Uploads advance in four
/// visible steps, `stepDelay` apart, then go up under the hidden temporary name and are renamed into place.
class SimulatedFTP final : public FTPClient {
public:
    /// The clock the step pauses are measured on must outlive the simulation.
    SimulatedFTP(std::filesystem::path root, std::string server, std::chrono::nanoseconds stepDelay, Clock& clock);

    std::filesystem::path root;
    std::string server;
    std::chrono::nanoseconds stepDelay;

    std::optional<std::vector<std::string>> listFolder(const std::string& folder, std::stop_token stop) override;
    std::optional<FTPRemoteFile> fileSize(const FTPPath& path, std::stop_token stop) override;
    std::optional<std::string> download(const FTPPath& path, std::int64_t maxBytes, std::stop_token stop) override;
    void upload(const std::filesystem::path& local, const FTPPath& path, std::int64_t size, bool replacing,
                const FTPProgress& progress, std::stop_token stop) override;

    /// The local folder of a remote folder text: "." and ".." components are skipped, so nothing leaves the
    /// server's folder. Throws loginRefused for a "denied." server.
    std::filesystem::path localFolder(std::string_view folder) const { return localFolder(root, server, folder); }
    static std::filesystem::path localFolder(const std::filesystem::path& root, const std::string& server,
                                             std::string_view folder);

private:
    Clock* clock_;
};

} // namespace qm

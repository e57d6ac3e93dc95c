#pragma once

#include "Hosting/FTPPath.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// A file as the server lists it.
struct FTPRemoteFile {
    /// Its size in bytes; absent when the server named none.
    std::optional<std::int64_t> size;

    friend bool operator==(const FTPRemoteFile&, const FTPRemoteFile&) = default;
};

/// Receives the estimated number of bytes sent so far; may be called from any thread.
using FTPProgress = std::function<void(std::int64_t)>;

/// The one way the rest of Quillmark reaches a user's FTP or FTPS server. Every operation blocks, ends early with
/// network("The upload was stopped.") when `stop` is requested, and fails only with FTPError.
class FTPClient {
public:
    virtual ~FTPClient() = default;

    /// The names in the folder, in the server's order; none when the server won't open it (taken to mean that it
    /// doesn't exist yet).
    virtual std::optional<std::vector<std::string>> listFolder(const std::string& folder, std::stop_token stop) = 0;
    /// None when no file is at `path`; a record without size when it is there but its size is unknown.
    virtual std::optional<FTPRemoteFile> fileSize(const FTPPath& path, std::stop_token stop) = 0;
    /// The lower-case hex SHA-256 of the file's contents, hashed as they arrive; none when the file is larger than
    /// `maxBytes`.
    virtual std::optional<std::string> download(const FTPPath& path, std::int64_t maxBytes, std::stop_token stop) = 0;
    /// Puts the local file at `path` by way of a temporary copy and a rename, so users never see it half written.
    /// When the rename fails, `replacing` decides: true moves the existing file aside, renames the new one into
    /// place and deletes the old; false fails with renameRefused and leaves the existing file. `size` is only used
    /// for progress.
    virtual void upload(const std::filesystem::path& local, const FTPPath& path, std::int64_t size, bool replacing,
                        const FTPProgress& progress, std::stop_token stop) = 0;

protected:
    FTPClient() = default;
    FTPClient(const FTPClient&) = default;
    FTPClient& operator=(const FTPClient&) = default;
};

} // namespace qm

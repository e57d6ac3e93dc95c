/*
 * Plays an FTP server on local disk by mapping a remote folder text to a directory below
 * root/server. The operations go through localFolder first, which is also where a refused login is
 * raised, and then use plain filesystem calls. Look-ups report a missing file or folder as none,
 * while download throws for it. An upload reports its progress steps before it copies anything,
 * then writes under a temporary name and renames, so the target's name doesn't show a half-written
 * copy.
 */
#include "Hosting/SimulatedFTP.hpp"

#include "Hosting/FTPError.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

SimulatedFTP::SimulatedFTP(fs::path root, std::string server, std::chrono::nanoseconds stepDelay, Clock& clock)
    : root(std::move(root)), server(std::move(server)), stepDelay(stepDelay), clock_(&clock) {}

fs::path SimulatedFTP::localFolder(const fs::path& root, const std::string& server, std::string_view folder) {
    if (server.starts_with("denied."))
        throw FTPError::loginRefused(server);
    fs::path out = root / server;
    const std::string normal = FTPUploadSettings::folder(folder);
    for (auto part : text::nonEmptyParts(normal, '/'))
        if (part != "." && part != "..")
            out /= std::string(part);
    return out;
}

std::optional<std::vector<std::string>> SimulatedFTP::listFolder(const std::string& folder, std::stop_token) {
    const fs::path local = localFolder(folder);
    std::error_code error;
    if (!fs::is_directory(local, error))
        return std::nullopt;
    std::vector<std::string> names;
    fs::directory_iterator it(local, error);
    if (error)
        return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return std::nullopt;
        std::string name = it->path().filename().string();
        if (!name.starts_with("."))
            names.push_back(std::move(name));
    }
    // Directory order is unspecified; sorting makes the answer repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FTPRemoteFile> SimulatedFTP::fileSize(const FTPPath& path, std::stop_token) {
    const fs::path file = localFolder(path.folder) / path.name;
    std::error_code error;
    if (path.name.empty() || !fs::is_regular_file(file, error))
        return std::nullopt;
    const auto size = fs::file_size(file, error);
    if (error)
        return std::nullopt;
    return FTPRemoteFile{static_cast<std::int64_t>(size)};
}

// Gives the SHA-256 of the file in hexadecimal, not its contents; none means it is longer than
// maxBytes. With maxBytes 10, a 10-byte file is hashed and an 11-byte one gives none.
std::optional<std::string> SimulatedFTP::download(const FTPPath& path, std::int64_t maxBytes, std::stop_token) {
    const auto missing = [] { return FTPError::failed(78, "The file does not exist"); };
    fs::path file;
    try {
        file = localFolder(path.folder) / path.name;
    } catch (const FTPError&) {
        // A refused login counts as a missing file here, unlike in the other operations, which let
        // it through.
        throw missing();
    }
    std::error_code error;
    if (path.name.empty() || !fs::is_regular_file(file, error))
        throw missing();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw missing();
    Sha256 hash;
    std::int64_t count = 0;
    std::string buffer(1 << 20, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count, so gcount decides here rather than the stream.
        const auto n = in.gcount();
        if (n <= 0)
            break;
        count += n;
        // Past the limit the answer is known: no need to read the rest.
        if (count > maxBytes)
            return std::nullopt;
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (in.bad())
        throw missing();
    return hex::encode(hash.finish());
}

void SimulatedFTP::upload(const fs::path& local, const FTPPath& path, std::int64_t size, bool,
                          const FTPProgress& progress, std::stop_token stop) {
    const fs::path folder = localFolder(path.folder);
    // Only a whole component counts: "a/locked/b" is refused, "locked2" isn't. The check comes
    // before the pauses, so a refusal reports no progress.
    for (auto part : text::nonEmptyParts(path.folder, '/'))
        if (part == "locked")
            throw FTPError::writeRefused(path.description());

    for (std::int64_t step = 1; step <= 4; ++step) {
        // A stopped sleep ends at once and the steps go on: cancelling doesn't stop a simulated upload.
        if (stepDelay > std::chrono::nanoseconds::zero())
            clock_->sleepFor(stepDelay, stop);
        // Multiplying before dividing makes the last step exactly `size`: 10 bytes report 2, 5, 7,
        // 10.
        if (progress)
            progress(size * step / 4);
    }

    const fs::path target = folder / path.name;
    const fs::path temporary = folder / temporaryUploadName(path.name);
    try {
        fs::create_directories(folder);
        fs::remove(temporary);
        if (const auto error = files::copyFile(local, temporary))
            throw FTPError::failed(25, error.message());
        // Both names are in one folder, so the rename needn't cross filesystems; it replaces an
        // existing file whatever the unnamed flag says.
        fs::rename(temporary, target);
    } catch (const fs::filesystem_error& error) {
        throw FTPError::failed(25, error.code().message());
    }
}

} // namespace qm

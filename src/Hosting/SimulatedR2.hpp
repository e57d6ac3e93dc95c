#pragma once

#include "Hosting/R2CredentialProviding.hpp"
#include "Hosting/R2Host.hpp"
#include "Platform/Concurrency/Clock.hpp"

#include <chrono>
#include <filesystem>
#include <memory>

namespace qm {

/// R2 played by local folders: bucket B is the folder root/B, the object with key K the file root/B/K. Length
/// and digest are read from the file's bytes. A bucket whose name begins with "denied-" refuses every
/// operation. Keys with an empty, "." or ".." component, and objects whose own name begins with "." (temporary
/// copies, the simulated Cloudflare's marker files), are never written, listed or served.
struct SimulatedR2 final : public R2Host {
    /// Creates `root` with its missing parents; throws FileError when it can't.
    SimulatedR2(std::filesystem::path root, std::chrono::nanoseconds stepDelay, std::shared_ptr<Clock> clock);

    std::filesystem::path root;
    /// The pause before each of an upload's four progress steps.
    std::chrono::nanoseconds stepDelay;
    std::shared_ptr<Clock> clock;
    /// When set, loaded before every operation as the live client loads them for each request it signs, so a
    /// missing secret fails here as it does on R2 (R2Error::accessKeyMissing). Any key pair passes.
    std::shared_ptr<const R2CredentialProviding> credentials;

    std::vector<R2ListedObject> listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                            std::stop_token stop) const override;
    std::optional<R2ObjectInfo> headObject(const std::string& bucket, const std::string& key,
                                           std::stop_token stop) const override;
    /// An upload `onlyIfAbsent` is linked into place, which fails where a file is: R2's conditional write.
    R2PutOutcome putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                           std::stop_token stop) const override;

private:
    std::filesystem::path bucketFolder(const std::string& bucket) const;
};

} // namespace qm

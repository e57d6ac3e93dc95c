#pragma once

#include "Hosting/HostUploader.hpp"
#include "Hosting/R2Error.hpp"
#include "Hosting/R2Host.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <memory>
#include <set>
#include <string>

namespace qm {

/// An R2 bucket as a place for a release's files. The bucket is served on the app's own domains, so an
/// object's key is the path of its public address, and only addresses on those domains can go there.
struct R2Destination {
    using Failure = R2Error;

    std::shared_ptr<const R2Host> host;
    R2UploadSettings settings;     ///< only the bucket is read
    std::set<std::string> domains; ///< lower-case host names the app's files are served on

    /// The decoded path of the address without "/" at either end.
    static std::string objectKey(const Url& servedAt);

    void checkPlacement(const UploadFile& file) const;
    /// R2 keeps the digest as object metadata, so the local digest isn't needed here.
    std::optional<HostedFile> findHostedFile(const UploadFile& file, const FileDigest& digest,
                                             std::stop_token stop) const;
    /// An archive is written only where the bucket has no object yet.
    UploadOutcome upload(const UploadFile& file, const FileDigest& digest, const UploadProgress& progress,
                         std::stop_token stop) const;
    R2Error makeDiffersError(const UploadFile& file) const;
    R2Error makeUnreadableError(const UploadFile& file) const;
    R2Error makeChangedError(const UploadFile& file) const;
};

static_assert(UploadDestination<R2Destination>);

/// What the app's upload flow calls to put a release's files into the project's bucket.
struct R2Uploader {
    std::shared_ptr<const R2Host> host;
    R2UploadSettings settings;
    std::set<std::string> domains; ///< UploadLocation::hostSet of the project's upload location

    /// Blocking; throws R2Error.
    UploadReport upload(const std::vector<UploadFile>& files, const UploadEventHandler& onEvent,
                        std::stop_token stop = {}) const;
};

/// The connection test of R2 settings: how many objects (0 to 50) already lie under the upload folder.
struct R2ConnectionCheck {
    int objectsInFolder = 0;

    /// Throws the listing's R2Error.
    static R2ConnectionCheck run(const R2Host& host, const R2UploadSettings& settings, const Url& folder,
                                 std::stop_token stop = {});
    /// The folder's decoded path without a leading "/" and with exactly one trailing "/"; "" for the root.
    static std::string folderPrefix(const Url& folder);

    friend bool operator==(const R2ConnectionCheck&, const R2ConnectionCheck&) = default;
};

} // namespace qm

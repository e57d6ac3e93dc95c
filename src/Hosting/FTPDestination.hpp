#pragma once

#include "Hosting/FTPClient.hpp"
#include "Hosting/FTPError.hpp"
#include "Hosting/UploadDestination.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <memory>
#include <optional>
#include <stop_token>

namespace qm {

/// An FTP or FTPS server as a place for a release's files. Each file goes to the folder setting of its kind,
/// below it into the same sub-folders it is served in below its base address (the download prefix, or the feed's
/// own folder for the feed). The "latest" copy and the feed may replace what the server has; an archive never is.
struct FTPDestination {
    using Failure = FTPError;

    std::shared_ptr<FTPClient> client;
    FTPUploadSettings settings;
    UploadLocation location;

    /// Where the file goes on the server; throws outsideFolders when its address isn't below its base address, or
    /// when the part below names a folder that climbs ("." or "..") or a name that isn't one file name.
    FTPPath remotePath(const UploadFile& file) const;

    void checkPlacement(const UploadFile& file) const;
    /// None when the server has no file there; the server's size without a digest when it differs from the local
    /// length (nothing is downloaded); else the size and the digest of the server's copy.
    std::optional<HostedFile> findHostedFile(const UploadFile& file, const FileDigest& digest,
                                             std::stop_token stop) const;
    /// FTP has no conditional write: the outcome is always `written` (an archive goes without a replace run).
    UploadOutcome upload(const UploadFile& file, const FileDigest& digest, const UploadProgress& progress,
                         std::stop_token stop) const;
    FTPError makeDiffersError(const UploadFile& file) const;
    FTPError makeUnreadableError(const UploadFile& file) const;
    FTPError makeChangedError(const UploadFile& file) const;
};

static_assert(UploadDestination<FTPDestination>);

} // namespace qm

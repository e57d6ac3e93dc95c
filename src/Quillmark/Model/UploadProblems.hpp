#pragma once

#include "Hosting/FTPError.hpp"
#include "Hosting/R2Error.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <string>

namespace qm {

/// The card of a failed upload to R2: the bucket and access key id (never the secret) in its details.
Problem r2UploadProblem(const R2Error& error, const R2UploadSettings& settings);
/// The card of a failed upload to an FTP server: server, security and user (never the password) in its details.
Problem ftpUploadProblem(const FTPError& error, const FTPUploadSettings& settings);
/// The card of an upload refused because another app's feed goes to the same place.
Problem sharedFeedProblem(const std::string& otherAppName);
/// The card of a release whose record names a staging folder outside the places Quillmark stages into: nothing is
/// read from there. The details hold the recorded folder; its "Cancel Release" acts on that release.
Problem untrustedStagedFolderProblem(const std::string& appName, const std::string& version,
                                     const std::string& recordedFolder, const Uuid& releaseID);
/// The card of a feed update whose file isn't directly inside a staging folder Quillmark made.
Problem untrustedStagedFeedProblem(const std::string& recordedFile);
/// The card of a feed update check that can't read the staged feed, so it can't tell whether the host serves it.
Problem unreadableStagedFeedProblem(const std::string& recordedFile, const std::string& reason);
/// The refusal of settings that would make a feed go where another app's goes.
std::string sharedFeedMessage(const std::string& otherAppName);

} // namespace qm

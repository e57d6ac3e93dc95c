#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Records/ContainerKind.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/KeyBackupState.hpp"
#include "ReleaseCore/Records/NotesFormat.hpp"
#include "ReleaseCore/Records/PendingSetupItem.hpp"
#include "ReleaseCore/Records/PinnedIdentity.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"
#include "ReleaseCore/Records/Readiness.hpp"
#include "ReleaseCore/Records/SigningSetup.hpp"
#include "ReleaseCore/Records/SparkleBinding.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct UploadLocation;

/// The stored configuration of one connected app (project.json).
struct Project {
    std::int64_t schemaVersion = 1;
    Uuid id;
    std::string name;
    std::string containerPath; ///< the .xcodeproj or .xcworkspace the user connected
    ContainerKind containerKind = ContainerKind::project;
    std::string projectFilePath;   ///< the .xcodeproj that holds the app target
    std::optional<Bytes> bookmark; ///< opaque bytes that find a moved container again
    std::string scheme;
    std::string configuration;
    std::string targetName;
    std::string bundleIdentifier;
    std::optional<std::string> teamID;
    SigningSetup signing;
    std::optional<std::string> notaryProfile; ///< none: the app-wide profile
    std::optional<SparkleBinding> sparkle;
    std::optional<std::string> sparkleVersion;
    std::optional<bool> markdownNotes; ///< none means on; false is the only way off
    std::optional<std::vector<Track>> tracks;
    std::optional<std::string> uploadFolder; ///< absolute web folder address ending in "/"
    std::optional<std::string> feedURLOverride;
    std::optional<std::string> downloadPrefixOverride;
    std::optional<R2UploadSettings> r2;
    std::optional<FTPUploadSettings> ftp;
    ArchiveFormat format = ArchiveFormat::zip;
    std::optional<std::string> releaseFolderOverride;
    Readiness readiness;
    std::vector<PendingSetupItem> pendingSetup;
    KeyBackupState keyBackup;
    std::optional<std::string> projectVersion;
    std::optional<std::string> deploymentTarget;
    std::optional<Timestamp> lastCheckedAt;
    std::optional<PinnedIdentity> pinned;
    std::optional<bool> updaterCheckDismissed;
    std::optional<std::string> developerDir;
    std::optional<std::string> appIconPath;
    std::optional<std::string> appIconSource;
    std::optional<std::string> appIconName;
    bool usesSwiftUILifecycle = true;
    Timestamp createdAt{};

    /// A newly connected project: schema 1, projectFilePath = containerPath, nothing pending,
    /// key backup not needed, SwiftUI lifecycle, every other optional absent.
    static Project make(Uuid id, std::string name, std::string containerPath, ContainerKind containerKind,
                        std::string scheme, std::string configuration, std::string targetName,
                        std::string bundleIdentifier, std::optional<std::string> teamID, SigningSetup signing,
                        ArchiveFormat format, Readiness readiness, Timestamp createdAt);

    /// The app's folder, feed and download addresses on the web; none without a usable upload folder.
    /// (Include "ReleaseCore/Records/UploadLocation.hpp" to use it.)
    std::optional<UploadLocation> uploadLocation() const;
    bool needsFinishSetup() const { return !pendingSetup.empty(); }
    /// The project's update framework is 2.9 or newer.
    bool supportsMarkdownNotes() const;
    /// The notes format of a new release.
    NotesFormat notesFormat() const;
    /// The connected container as a file path.
    std::filesystem::path containerURL() const { return std::filesystem::path(containerPath); }
    /// The folder that holds the container.
    std::filesystem::path projectDirectory() const;

    // Views through a track.
    /// `tracks`, or an empty list.
    std::vector<Track> extraTracks() const { return tracks.value_or(std::vector<Track>{}); }
    /// The first track with that identity; none for no identity.
    std::optional<Track> track(const std::optional<Uuid>& trackID) const;
    /// A copy with the track's build settings and, for a separate feed, its upload folder.
    Project resolved(const std::optional<Track>& track) const;

    bool operator==(const Project&) const = default;
};

namespace json {
template <> struct Codec<Project> {
    static Json encode(const Project& value);
    static Project decode(const Json& json);
};
} // namespace json

} // namespace qm

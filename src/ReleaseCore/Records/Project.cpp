/*
 * Builds, interprets and stores the configuration of one connected app. make() gives a new project
 * its starting values, and the codec writes the whole record to JSON and reads it back. The const
 * methods work out their answers from the stored fields on each call and cache nothing: upload
 * addresses from the folder and its overrides, the notes format from the framework version and the
 * markdownNotes setting, the project folder from the container path. A new field must be added to
 * both encode and decode, or it is lost on reload.
 */
#include "ReleaseCore/Records/Project.hpp"

#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

// Strings and larger records are taken by value and moved in. Fields not assigned here, such as
// bookmark, sparkle and uploadFolder, keep their defaults, which for the optionals means absent.
Project Project::make(Uuid id, std::string name, std::string containerPath, ContainerKind containerKind,
                      std::string scheme, std::string configuration, std::string targetName,
                      std::string bundleIdentifier, std::optional<std::string> teamID, SigningSetup signing,
                      ArchiveFormat format, Readiness readiness, Timestamp createdAt) {
    Project p;
    p.schemaVersion = Constants::schemaVersion;
    p.id = id;
    p.name = std::move(name);
    p.containerPath = std::move(containerPath);
    p.containerKind = containerKind;
    // Read from p because the parameter has already been moved from and may be empty by now. For a
    // connected workspace this starts out as the workspace's own path.
    p.projectFilePath = p.containerPath;
    p.scheme = std::move(scheme);
    p.configuration = std::move(configuration);
    p.targetName = std::move(targetName);
    p.bundleIdentifier = std::move(bundleIdentifier);
    p.teamID = std::move(teamID);
    p.signing = std::move(signing);
    p.format = format;
    p.readiness = std::move(readiness);
    p.pendingSetup = {};
    p.keyBackup = KeyBackupState::notNeeded();
    p.usesSwiftUILifecycle = true;
    p.createdAt = createdAt;
    return p;
}

// The folder supplies all the addresses first, then each override that is set and parses replaces
// its own one. An override that doesn't parse is passed over and the derived address stays.
// Without a folder that parses the result is none, whatever the overrides hold.
std::optional<UploadLocation> Project::uploadLocation() const {
    if (!uploadFolder)
        return std::nullopt;
    const auto folder = Url::parse(*uploadFolder);
    if (!folder)
        return std::nullopt;
    UploadLocation location = UploadLocation::forFolder(*folder);
    if (feedURLOverride)
        if (auto feed = Url::parse(*feedURLOverride))
            location.feedURL = *feed;
    if (downloadPrefixOverride)
        if (auto prefix = Url::parse(*downloadPrefixOverride))
            location.downloadPrefix = *prefix;
    return location;
}

// An unknown version counts as unsupported, and the test for it must come before the dereference.
// Comparing the versions as plain text would not do, since that puts "2.10" below "2.9".
bool Project::supportsMarkdownNotes() const {
    return sparkleVersion &&
           SparkleVersionComparator::compare(*sparkleVersion, Constants::markdownNotesSparkleVersion) >= 0;
}

// With a new enough framework, an absent or true setting gives markdown and false gives plain
// text. With an older or unknown framework the setting has no effect and the result is plain text.
NotesFormat Project::notesFormat() const {
    return supportsMarkdownNotes() && markdownNotes.value_or(true) ? NotesFormat::markdown : NotesFormat::plainText;
}

std::filesystem::path Project::projectDirectory() const {
    std::filesystem::path container = containerURL();
    // "/a/App.xcodeproj/" names the same container as "/a/App.xcodeproj".
    if (!container.has_filename() && container.has_parent_path())
        container = container.parent_path();
    // For "/a/App.xcodeproj/" the step above first drops the trailing slash, so this gives "/a";
    // without it the result would be the container itself. A bare "App.xcodeproj" gives an empty
    // path.
    return container.parent_path();
}

namespace json {

Json Codec<Project>::encode(const Project& v) {
    return Writer()
        .set("schemaVersion", v.schemaVersion)
        .set("id", v.id)
        .set("name", v.name)
        .set("containerPath", v.containerPath)
        .set("containerKind", v.containerKind)
        .set("projectFilePath", v.projectFilePath)
        .set("bookmark", v.bookmark)
        .set("scheme", v.scheme)
        .set("configuration", v.configuration)
        .set("targetName", v.targetName)
        .set("bundleIdentifier", v.bundleIdentifier)
        .set("teamID", v.teamID)
        .set("signing", v.signing)
        .set("notaryProfile", v.notaryProfile)
        .set("sparkle", v.sparkle)
        .set("sparkleVersion", v.sparkleVersion)
        .set("markdownNotes", v.markdownNotes)
        .set("tracks", v.tracks)
        .set("uploadFolder", v.uploadFolder)
        .set("feedURLOverride", v.feedURLOverride)
        .set("downloadPrefixOverride", v.downloadPrefixOverride)
        .set("r2", v.r2)
        .set("ftp", v.ftp)
        .set("format", v.format)
        .set("releaseFolderOverride", v.releaseFolderOverride)
        .set("readiness", v.readiness)
        .set("pendingSetup", v.pendingSetup)
        .set("keyBackup", v.keyBackup)
        .set("projectVersion", v.projectVersion)
        .set("deploymentTarget", v.deploymentTarget)
        .set("lastCheckedAt", v.lastCheckedAt)
        .set("pinned", v.pinned)
        .set("updaterCheckDismissed", v.updaterCheckDismissed)
        .set("developerDir", v.developerDir)
        .set("appIconPath", v.appIconPath)
        .set("appIconSource", v.appIconSource)
        .set("appIconName", v.appIconName)
        .set("usesSwiftUILifecycle", v.usesSwiftUILifecycle)
        .set("createdAt", v.createdAt)
        .take();
}

// Members that are std::optional are read as optional and the rest as required, so a default in
// the struct, such as zip for format, doesn't stand in for a missing key. Adding another required
// field makes records saved without it fail to load.
Project Codec<Project>::decode(const Json& json) {
    Reader r(json);
    Project p;
    // Kept as stored rather than set to the current constant, so encoding the record again writes
    // the same number.
    p.schemaVersion = r.required<std::int64_t>("schemaVersion");
    p.id = r.required<Uuid>("id");
    p.name = r.required<std::string>("name");
    p.containerPath = r.required<std::string>("containerPath");
    p.containerKind = r.required<ContainerKind>("containerKind");
    p.projectFilePath = r.required<std::string>("projectFilePath");
    p.bookmark = r.optional<Bytes>("bookmark");
    p.scheme = r.required<std::string>("scheme");
    p.configuration = r.required<std::string>("configuration");
    p.targetName = r.required<std::string>("targetName");
    p.bundleIdentifier = r.required<std::string>("bundleIdentifier");
    p.teamID = r.optional<std::string>("teamID");
    p.signing = r.required<SigningSetup>("signing");
    p.notaryProfile = r.optional<std::string>("notaryProfile");
    p.sparkle = r.optional<SparkleBinding>("sparkle");
    p.sparkleVersion = r.optional<std::string>("sparkleVersion");
    // An unset choice stays unset here and is written back that way; notesFormat() applies the
    // default.
    p.markdownNotes = r.optional<bool>("markdownNotes");
    // An absent list and an empty one stay distinct in the record, though extraTracks() returns an
    // empty list for both.
    p.tracks = r.optional<std::vector<Track>>("tracks");
    p.uploadFolder = r.optional<std::string>("uploadFolder");
    p.feedURLOverride = r.optional<std::string>("feedURLOverride");
    p.downloadPrefixOverride = r.optional<std::string>("downloadPrefixOverride");
    p.r2 = r.optional<R2UploadSettings>("r2");
    p.ftp = r.optional<FTPUploadSettings>("ftp");
    p.format = r.required<ArchiveFormat>("format");
    p.releaseFolderOverride = r.optional<std::string>("releaseFolderOverride");
    p.readiness = r.required<Readiness>("readiness");
    p.pendingSetup = r.required<std::vector<PendingSetupItem>>("pendingSetup");
    p.keyBackup = r.required<KeyBackupState>("keyBackup");
    p.projectVersion = r.optional<std::string>("projectVersion");
    p.deploymentTarget = r.optional<std::string>("deploymentTarget");
    p.lastCheckedAt = r.optional<Timestamp>("lastCheckedAt");
    p.pinned = r.optional<PinnedIdentity>("pinned");
    p.updaterCheckDismissed = r.optional<bool>("updaterCheckDismissed");
    p.developerDir = r.optional<std::string>("developerDir");
    p.appIconPath = r.optional<std::string>("appIconPath");
    p.appIconSource = r.optional<std::string>("appIconSource");
    p.appIconName = r.optional<std::string>("appIconName");
    p.usesSwiftUILifecycle = r.required<bool>("usesSwiftUILifecycle");
    p.createdAt = r.required<Timestamp>("createdAt");
    return p;
}

} // namespace json
} // namespace qm

#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <optional>
#include <string>

// Small records for the release screens' tests: an app served from example.com, its tracks and releases.
namespace qm::testing {

/// Dates in US English on UTC, so the screens' texts read the same on every machine.
inline const screens::DateContext english{"en_US", "UTC"};

inline Timestamp screenTime(const char* iso = "2025-06-01T10:00:00.000Z") {
    return time::parseIso8601(iso);
}

/// "Atlas", served from https://example.com/atlas/ and released by hand.
inline Project screenProject(const std::string& name = "Atlas") {
    Project project = Project::make(Uuid::random(), name, "/projects/" + name + ".xcodeproj", ContainerKind::project,
                                    name, "Release", name, "com.example." + name, std::string("ABCDE12345"),
                                    SigningSetup{}, ArchiveFormat::zip, Readiness::ready(), screenTime());
    project.uploadFolder = "https://example.com/atlas/";
    return project;
}

inline Track channelTrack(const std::string& name = "Beta", const std::string& channel = "beta") {
    Track track;
    track.id = Uuid::random();
    track.name = name;
    track.scheme = "Atlas";
    track.configuration = "Beta";
    track.destination = TrackDestination::channel(channel);
    return track;
}

inline Track separateTrack(const std::string& name = "Nightly",
                           const std::string& folder = "https://example.com/atlas/nightly/") {
    Track track = channelTrack(name);
    track.configuration = "Debug";
    track.destination = TrackDestination::separateFeed(folder);
    return track;
}

/// A staged release of the project, on the track when one is given.
inline Release screenRelease(const Project& project, const std::string& version, const std::string& build,
                             const std::optional<Track>& track = std::nullopt) {
    Release release;
    release.id = Uuid::random();
    release.projectID = project.id;
    release.version = version;
    release.build = build;
    release.notes = "Notes for " + version;
    release.setTrack(track);
    release.completedAt = screenTime();
    release.minimumSystemVersion = "13.0";
    release.architectures = {"arm64", "x86_64"};
    release.archiveFilename = ReleaseNaming::versionedFilename(project.name, version, ArchiveFormat::zip);
    release.latestFilename = ReleaseNaming::latestFilename(project.name, ArchiveFormat::zip, track);
    release.enclosureURL = "https://example.com/atlas/" + release.archiveFilename;
    release.length = 12'300'000;
    release.sha256 = std::string(64, 'a');
    release.edSignature = std::string(88, 'B');
    release.stagedFolder = "/releases/Atlas/Atlas " + version + " (" + build + ")";
    return release;
}

/// The release as a live check leaves it: on the host.
inline Release liveRelease(Release release) {
    release.uploadStatus = UploadStatus::verifiedLive;
    return release;
}

inline ImportedItem importedItem(const std::string& build, std::optional<std::string> shortVersion) {
    ImportedItem item;
    item.build = build;
    item.shortVersion = std::move(shortVersion);
    item.rawXML = "<item><sparkle:version>" + build + "</sparkle:version></item>";
    item.enclosureURL = "https://example.com/atlas/Atlas-" + build + ".zip";
    return item;
}

/// A history of the releases, newest build first as the store gives them.
inline FeedHistory historyOf(std::vector<Release> releases, std::vector<ImportedItem> imported = {}) {
    FeedHistory history;
    history.releases = std::move(releases);
    std::sort(history.releases.begin(), history.releases.end(),
              [](const Release& a, const Release& b) { return std::stoll(a.build) > std::stoll(b.build); });
    if (!imported.empty()) {
        history.imported = ImportedFeed{};
        history.imported->items = std::move(imported);
    }
    return history;
}

} // namespace qm::testing

#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm {

/// One row of a feed history: a release or an imported item.
struct HistoryEntry {
    std::variant<Release, ImportedItem> value;

    HistoryEntry(Release release) : value(std::move(release)) {}
    HistoryEntry(ImportedItem item) : value(std::move(item)) {}

    const Release* asRelease() const { return std::get_if<Release>(&value); }
    const ImportedItem* asImported() const { return std::get_if<ImportedItem>(&value); }

    /// "r-<release UUID>" or "i-<build>|<enclosure address>".
    std::string id() const;
    /// A release's version; an item's short version, else its build.
    std::string version() const;
    std::string build() const;
    std::optional<Timestamp> date() const;
    std::optional<std::string> notes() const;
    /// Always true for an imported item.
    bool isInFeed() const;
    /// A release's track; none for an imported item.
    std::optional<Uuid> trackID() const;
    std::optional<std::string> trackName() const;

    bool operator==(const HistoryEntry&) const = default;
};

/// One row of a feed history that points into it instead of copying it: valid while the history is unchanged.
struct HistoryEntryRef {
    const Release* release = nullptr;   ///< a release, or
    const ImportedItem* item = nullptr; ///< an imported item

    /// The same texts as HistoryEntry's.
    std::string id() const;
    std::string version() const;
    const std::string& build() const;
    std::optional<Uuid> trackID() const { return release ? release->trackID : std::nullopt; }
    std::optional<std::string> trackName() const { return release ? release->trackName : std::nullopt; }
    bool isInFeed() const { return !release || release->feedStatus == FeedStatus::inFeed; }
    /// On the host: an imported item, or a release checked live, also one taken out of the feed since (that leaves
    /// its files where they are).
    bool isUploaded() const { return !release || release->uploadStatus == UploadStatus::verifiedLive; }
    /// In the feed and on the host. A staged release is in the feed Quillmark writes, but nobody can have it yet.
    bool isLive() const { return isInFeed() && isUploaded(); }
    HistoryEntry entry() const;
};

/// A project's releases together with its imported feed. Not stored; every rule is computed on each call.
struct FeedHistory {
    std::vector<Release> releases; ///< the store delivers them newest build first
    std::optional<ImportedFeed> imported;

    /// Every release's build, then every imported item's, duplicates kept.
    std::vector<std::string> allBuilds() const;
    /// The build suggested for the next release, above every build in the history; none when no valid build
    /// number is above them.
    std::optional<std::string> nextBuild() const;
    /// Releases and imported items, newest build first; ties keep releases ahead and their own order.
    std::vector<HistoryEntry> entries() const;
    /// entries() as references, without copying a record. Keeps the store's order where it already is that order,
    /// so a history read from the store costs one comparison per entry.
    std::vector<HistoryEntryRef> entryRefs() const;
    /// The releases written into the feed, newest build first.
    std::vector<Release> releasesInFeed() const;
    /// The newest entry of the main feed (no track) that is in the feed.
    std::optional<HistoryEntry> latestInFeed() const;
    /// The version offered for the next release of the main feed.
    std::string suggestedVersion(const std::optional<std::string>& projectVersion) const;
    /// The file name of a new release's versioned archive, suffixed with the build when the plain name
    /// is taken or the version already shipped with another build.
    std::string archiveFilename(std::string_view name, std::string_view version, std::string_view build,
                                ArchiveFormat format) const;

    // Views of one feed or track.
    /// The history of one feed: releases of that separate feed (no imported feed), or with no address the
    /// main feed's releases and the imported feed.
    FeedHistory feed(const std::optional<std::string>& separateFeedURL) const;
    /// The history of the feed the track publishes to; no track or a channel track gives the main feed.
    FeedHistory feed(const std::optional<Track>& track) const;
    /// Only the releases verified live, and the imported feed.
    FeedHistory live() const;
    /// The newest entry still in the feed.
    std::optional<HistoryEntry> newestInFeed() const;
    /// Entries of no track: releases without a track and every imported item.
    std::vector<HistoryEntry> stableEntries() const;
    /// Entries of that track; no identity gives stableEntries().
    std::vector<HistoryEntry> entries(const std::optional<Uuid>& trackID) const;
    /// The newest of entries(trackID) still in the feed.
    std::optional<HistoryEntry> latestInFeed(const std::optional<Uuid>& trackID) const;
    /// The newest of entries(trackID) that people can have (HistoryEntryRef::isLive): what the line's users and its
    /// "latest" link get.
    std::optional<HistoryEntry> latestLive(const std::optional<Uuid>& trackID) const;
    /// The newest of entries(trackID) on the host (HistoryEntryRef::isUploaded): the one the line's "latest" copy
    /// holds, since only an upload replaces that file.
    std::optional<HistoryEntry> latestUploaded(const std::optional<Uuid>& trackID) const;
    /// The name of the line's "latest" copy on the host: as latestUploaded's release recorded it (the app's name, the
    /// track's name or the format may have changed since), else the one the app's name and the line's format give.
    std::string latestFilename(std::string_view appName, ArchiveFormat format, const std::optional<Track>& track) const;
    /// Same as suggestedVersion(projectVersion); the track plays no part.
    std::string suggestedVersion(const std::optional<Track>& track,
                                 const std::optional<std::string>& projectVersion) const;

    bool operator==(const FeedHistory&) const = default;
};

} // namespace qm

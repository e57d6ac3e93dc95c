// The views of a project and of a feed history through one track.
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

std::optional<Track> Project::track(const std::optional<Uuid>& trackID) const {
    // No id, no track list and an unknown id all give none, so a caller can't tell them apart by
    // the result.
    if (!trackID || !tracks)
        return std::nullopt;
    for (const auto& t : *tracks)
        if (t.id == *trackID)
            return t;
    return std::nullopt;
}

// Works on a copy, so the project itself keeps its settings. The track's build settings are taken
// over first, for a channel too; the addresses follow only for a track with a separate location.
Project Project::resolved(const std::optional<Track>& track) const {
    Project copy = *this;
    if (!track)
        return copy;
    copy.scheme = track->scheme;
    copy.configuration = track->configuration;
    copy.format = track->format;
    const auto location = track->separateLocation();
    // A channel is published in the main feed: the project keeps its own addresses.
    if (!location)
        return copy;
    copy.uploadFolder = location->folder.text();
    // The overrides hold the project's own addresses, so they must not go along with the track's
    // folder.
    copy.feedURLOverride.reset();
    copy.downloadPrefixOverride.reset();
    // Only the pinned feed address is replaced; the other pinned values stay the project's, and a
    // project without pinned values stays without.
    if (copy.pinned)
        copy.pinned->feedURL = location->feedURL.text();
    return copy;
}

FeedHistory FeedHistory::feed(const std::optional<std::string>& separateFeedURL) const {
    FeedHistory result;
    // Two optionals are equal when both are empty, so calling with none picks the releases that
    // have no separate feed address.
    for (const auto& r : releases)
        if (r.separateFeedURL == separateFeedURL)
            result.releases.push_back(r);
    // Imported entries go with the main feed alone; a separate feed's view leaves them out.
    if (!separateFeedURL)
        result.imported = imported;
    return result;
}

FeedHistory FeedHistory::feed(const std::optional<Track>& track) const {
    std::optional<std::string> address;
    // A channel has no separate location, so the address stays empty and the channel gets the main
    // feed's view, as no track does.
    if (track)
        if (auto location = track->separateLocation())
            address = location->feedURL.text();
    return feed(address);
}

FeedHistory FeedHistory::live() const {
    FeedHistory result;
    // Only releases are filtered by status; the imported entries are carried over whole.
    for (const auto& r : releases)
        if (r.uploadStatus == UploadStatus::verifiedLive)
            result.releases.push_back(r);
    result.imported = imported;
    return result;
}

std::optional<HistoryEntry> FeedHistory::newestInFeed() const {
    // The first match is returned, so this is the newest entry only as long as entryRefs() lists
    // newer entries first. The latest... methods below lean on the same order.
    for (const HistoryEntryRef& ref : entryRefs())
        if (ref.isInFeed())
            return ref.entry();
    return std::nullopt;
}

std::vector<HistoryEntry> FeedHistory::stableEntries() const {
    return entries(std::optional<Uuid>{});
}

std::vector<HistoryEntry> FeedHistory::entries(const std::optional<Uuid>& trackID) const {
    std::vector<HistoryEntry> result;
    // Ids are compared as optionals: none selects the entries without a track, not the entries of
    // every track.
    for (const HistoryEntryRef& ref : entryRefs())
        if (ref.trackID() == trackID)
            result.push_back(ref.entry());
    return result;
}

std::optional<HistoryEntry> FeedHistory::latestInFeed(const std::optional<Uuid>& trackID) const {
    for (const HistoryEntryRef& ref : entryRefs())
        if (ref.trackID() == trackID && ref.isInFeed())
            return ref.entry();
    return std::nullopt;
}

std::optional<HistoryEntry> FeedHistory::latestLive(const std::optional<Uuid>& trackID) const {
    for (const HistoryEntryRef& ref : entryRefs())
        if (ref.trackID() == trackID && ref.isLive())
            return ref.entry();
    return std::nullopt;
}

std::optional<HistoryEntry> FeedHistory::latestUploaded(const std::optional<Uuid>& trackID) const {
    for (const HistoryEntryRef& ref : entryRefs())
        if (ref.trackID() == trackID && ref.isUploaded())
            return ref.entry();
    return std::nullopt;
}

std::string FeedHistory::latestFilename(std::string_view appName, ArchiveFormat format,
                                        const std::optional<Track>& track) const {
    // The name stored with the last uploaded release comes before a newly made one, so a later
    // change of app name or format doesn't change it. An entry that is no release, or one with an
    // empty name, falls through to ReleaseNaming.
    const std::optional<HistoryEntry> latest = latestUploaded(track ? std::optional(track->id) : std::nullopt);
    if (const Release* release = latest ? latest->asRelease() : nullptr; release && !release->latestFilename.empty())
        return release->latestFilename;
    return ReleaseNaming::latestFilename(appName, format, track);
}

// The track has no influence: the overload without it answers, so every track gets the same
// suggestion from one history.
std::string FeedHistory::suggestedVersion(const std::optional<Track>&,
                                          const std::optional<std::string>& projectVersion) const {
    return suggestedVersion(projectVersion);
}

} // namespace qm

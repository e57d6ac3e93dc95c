#include "ReleaseCore/Records/FeedHistory.hpp"

#include "Platform/Url/Url.hpp"
#include "ReleaseCore/Records/BuildNumber.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/VersionSuggester.hpp"

#include <algorithm>

namespace qm {

// --- HistoryEntry -------------------------------------------------------------------------------

std::string HistoryEntry::id() const {
    if (const auto* r = asRelease())
        return "r-" + r->id.text();
    return "i-" + asImported()->id();
}

std::string HistoryEntry::version() const {
    if (const auto* r = asRelease())
        return r->version;
    return asImported()->displayVersion();
}

std::string HistoryEntry::build() const {
    if (const auto* r = asRelease())
        return r->build;
    return asImported()->build;
}

std::optional<Timestamp> HistoryEntry::date() const {
    if (const auto* r = asRelease())
        return r->completedAt;
    return asImported()->pubDate;
}

std::optional<std::string> HistoryEntry::notes() const {
    if (const auto* r = asRelease())
        return r->notes;
    return asImported()->notes;
}

bool HistoryEntry::isInFeed() const {
    if (const auto* r = asRelease())
        return r->feedStatus == FeedStatus::inFeed;
    return true;
}

std::optional<Uuid> HistoryEntry::trackID() const {
    if (const auto* r = asRelease())
        return r->trackID;
    return std::nullopt;
}

std::optional<std::string> HistoryEntry::trackName() const {
    if (const auto* r = asRelease())
        return r->trackName;
    return std::nullopt;
}

// --- FeedHistory --------------------------------------------------------------------------------

namespace {

bool newerBuild(const std::string& a, const std::string& b) {
    return SparkleVersionComparator::compare(a, b) > 0;
}

} // namespace

std::vector<std::string> FeedHistory::allBuilds() const {
    std::vector<std::string> builds;
    for (const auto& r : releases)
        builds.push_back(r.build);
    if (imported)
        for (const auto& item : imported->items)
            builds.push_back(item.build);
    return builds;
}

std::optional<std::string> FeedHistory::nextBuild() const {
    return BuildNumber::next(allBuilds());
}

std::vector<HistoryEntry> FeedHistory::entries() const {
    std::vector<HistoryEntry> list;
    for (const auto& r : releases)
        list.emplace_back(r);
    if (imported)
        for (const auto& item : imported->items)
            list.emplace_back(item);
    std::stable_sort(list.begin(), list.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return newerBuild(a.build(), b.build()); });
    return list;
}

std::vector<Release> FeedHistory::releasesInFeed() const {
    std::vector<Release> list;
    for (const auto& r : releases)
        if (r.feedStatus == FeedStatus::inFeed)
            list.push_back(r);
    std::stable_sort(list.begin(), list.end(),
                     [](const Release& a, const Release& b) { return newerBuild(a.build, b.build); });
    return list;
}

std::optional<HistoryEntry> FeedHistory::latestInFeed() const {
    for (auto& entry : entries())
        if (!entry.trackID() && entry.isInFeed())
            return entry;
    return std::nullopt;
}

std::string FeedHistory::suggestedVersion(const std::optional<std::string>& projectVersion) const {
    std::optional<std::string> lastReleased;
    for (const auto& entry : entries()) {
        if (entry.trackID())
            continue;
        lastReleased = entry.version();
        break;
    }
    return VersionSuggester::suggestion(lastReleased, projectVersion);
}

std::string FeedHistory::archiveFilename(std::string_view name, std::string_view version, std::string_view build,
                                         ArchiveFormat format) const {
    const std::string candidate = ReleaseNaming::versionedFilename(name, version, format);
    const auto suffixed = [&] {
        return ReleaseNaming::versionedFilename(name, std::string(version) + "-" + std::string(build), format);
    };
    const auto list = entries();
    std::vector<std::string> namesInUse;
    for (const auto& entry : list) {
        std::optional<std::string> address;
        if (const auto* r = entry.asRelease())
            address = r->enclosureURL;
        else
            address = entry.asImported()->enclosureURL;
        if (!address)
            continue;
        if (auto url = Url::parse(*address))
            namesInUse.push_back(url->lastPathComponent());
    }
    for (const auto& entry : list)
        if (entry.version() == version && entry.build() != build)
            return suffixed();
    if (std::find(namesInUse.begin(), namesInUse.end(), candidate) != namesInUse.end())
        return suffixed();
    return candidate;
}

} // namespace qm

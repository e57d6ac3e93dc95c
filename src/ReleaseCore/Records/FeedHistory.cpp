/*
 * Puts a feed's own releases and its imported items into one history, newest build first, and
 * derives from it the build, version and archive name to use next. entryRefs does the merge and
 * yields pointers into this history, which hold only while the releases and imported items stay in
 * place. The lookups for the latest entry and the suggested version walk that order, while
 * nextBuild reads the unordered list from allBuilds. Order comes from the version comparator
 * applied to builds, not from dates or version texts.
 */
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
    // The prefixes keep the ids of the two kinds apart in one list. Here and in the methods below,
    // an entry that is no release has to hold an imported item.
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
    // An imported item carries no feed status here and counts as being in the feed.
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

// Strict: builds that rank the same give false both ways, which the standard sort requires and the
// tie rule of the merge relies on.
bool newerBuild(const std::string& a, const std::string& b) {
    return SparkleVersionComparator::compare(a, b) > 0;
}

/// The records newest build first, stably; records already in that order (as the store delivers them) stay as
/// they are after one comparison each.
template <class Record, class Build>
std::vector<const Record*> newestFirst(const std::vector<Record>& records, Build build) {
    // Pointers are sorted instead of records, so the result is usable only while the passed vector
    // lives unchanged.
    std::vector<const Record*> ordered;
    ordered.reserve(records.size());
    for (const Record& record : records)
        ordered.push_back(&record);
    const auto newer = [&](const Record* a, const Record* b) { return newerBuild(build(*a), build(*b)); };
    if (!std::is_sorted(ordered.begin(), ordered.end(), newer))
        std::stable_sort(ordered.begin(), ordered.end(), newer);
    return ordered;
}

} // namespace

// Takes in releases whatever their track or feed status, so a build that has left the feed still
// counts towards the next one.
std::vector<std::string> FeedHistory::allBuilds() const {
    std::vector<std::string> builds;
    for (const auto& r : releases)
        builds.push_back(r.build);
    if (imported)
        for (const auto& item : imported->items)
            builds.push_back(item.build);
    return builds;
}

// Builds "7" and "9" give "10", and a top build "1.2.9" gives "1.2.10"; an empty history gives
// "1", and a top build "999999999" gives none.
std::optional<std::string> FeedHistory::nextBuild() const {
    return BuildNumber::next(allBuilds());
}


// Uses the same prefixes as HistoryEntry::id, so a ref and the entry made from it share one id.
std::string HistoryEntryRef::id() const {
    return release ? "r-" + release->id.text() : "i-" + item->id();
}

std::string HistoryEntryRef::version() const {
    return release ? release->version : item->displayVersion();
}

const std::string& HistoryEntryRef::build() const {
    return release ? release->build : item->build;
}

HistoryEntry HistoryEntryRef::entry() const {
    return release ? HistoryEntry(*release) : HistoryEntry(*item);
}

std::vector<HistoryEntryRef> FeedHistory::entryRefs() const {
    const auto ownBuild = [](const Release& r) -> const std::string& { return r.build; };
    const auto itemBuild = [](const ImportedItem& i) -> const std::string& { return i.build; };
    static const std::vector<ImportedItem> none;
    const auto ordered = newestFirst(releases, ownBuild);
    // Both arms of the conditional are lvalues, so the pointers lead into the stored items. A
    // temporary empty vector in place of none would make the conditional copy the items and leave
    // the pointers dangling.
    const auto items = newestFirst(imported ? imported->items : none, itemBuild);
    // A stable merge of the two: on equal builds the release comes first, as in one stable sort of both.
    std::vector<HistoryEntryRef> refs;
    refs.reserve(ordered.size() + items.size());
    auto r = ordered.begin();
    auto i = items.begin();
    while (r != ordered.end() || i != items.end()) {
        // Releases 12 and 10 with items 12 and 11 come out as release 12, item 12, item 11,
        // release 10. Once the items have run out, the loop condition guarantees that a release is
        // left.
        if (i == items.end() || (r != ordered.end() && !newerBuild((*i)->build, (*r)->build)))
            refs.push_back({*r++, nullptr});
        else
            refs.push_back({nullptr, *i++});
    }
    return refs;
}

std::vector<HistoryEntry> FeedHistory::entries() const {
    std::vector<HistoryEntry> list;
    const auto refs = entryRefs();
    list.reserve(refs.size());
    for (const HistoryEntryRef& ref : refs)
        list.push_back(ref.entry());
    return list;
}

std::vector<Release> FeedHistory::releasesInFeed() const {
    std::vector<Release> list;
    for (const Release* r : newestFirst(releases, [](const Release& r) -> const std::string& { return r.build; }))
        if (r->feedStatus == FeedStatus::inFeed)
            list.push_back(*r);
    return list;
}

std::optional<HistoryEntry> FeedHistory::latestInFeed() const {
    // The first match is the latest because the refs run newest first; an entry on a track is
    // passed over however new it is.
    for (const HistoryEntryRef& ref : entryRefs())
        if (!ref.trackID() && ref.isInFeed())
            return ref.entry();
    return std::nullopt;
}

std::string FeedHistory::suggestedVersion(const std::optional<std::string>& projectVersion) const {
    std::optional<std::string> lastReleased;
    for (const HistoryEntryRef& ref : entryRefs()) {
        // Unlike in latestInFeed, the feed status is not asked, so the newest entry without a
        // track sets the version even when it is out of the feed.
        if (ref.trackID())
            continue;
        lastReleased = ref.version();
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
        // An entry without a usable address adds no name, but still takes part in the version
        // check below.
        if (!address)
            continue;
        if (auto url = Url::parse(*address))
            namesInUse.push_back(url->lastPathComponent());
    }
    // One version under two builds would lead to the same file name. For version "1.2" and build
    // "7", an entry 1.2 with build "6" makes the name be formed from "1.2-7".
    for (const auto& entry : list)
        if (entry.version() == version && entry.build() != build)
            return suffixed();
    // Also catches an entry of the same version and build, which the loop above lets pass, when
    // its address ends in the candidate name.
    if (std::find(namesInUse.begin(), namesInUse.end(), candidate) != namesInUse.end())
        return suffixed();
    return candidate;
}

} // namespace qm

/*
 * Turns a feed history, the selected entry and the release lock into plain values for display,
 * keeping no state between calls. A segment index becomes a name through historyFilter(), and that
 * name picks the rows in filteredHistoryEntries(), so the index has to refer to the same list
 * historyFilterNames() returned. Each row is read either through its release or through its
 * imported item, and several functions follow one pointer after testing only the other, so a row
 * must carry one of the two.
 */
#include "Quillmark/ReleaseScreens/HistorySheetState.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>

namespace qm::screens {

namespace {

const std::string missing = "\u2014";

std::string orMissing(const std::optional<std::string>& value) {
    return value && !value->empty() ? *value : missing;
}

// The order matters: the dash is filled in first, then the characters are counted, and only then
// is the value moved out. A 64-digit digest comes out monospaced, a 30-character file name
// doesn't.
FactRow fact(std::string label, std::string value) {
    if (value.empty())
        value = missing;
    const bool monospaced = text::characterCount(value) >= 31;
    return {std::move(label), std::move(value), monospaced};
}

} // namespace

std::vector<std::string> historyFilterNames(const std::optional<Project>& project, const FeedHistory& history) {
    std::vector<std::string> names;
    // A name keeps the place where it was first seen. With project tracks Beta and Nightly and
    // releases on Beta and Alpha, the result is All, Stable, Beta, Nightly, Alpha.
    const auto add = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    if (project)
        for (const Track& track : project->extraTracks())
            add(track.name);
    for (const HistoryEntryRef& row : history.entryRefs())
        if (row.release && row.release->trackName)
            add(*row.release->trackName);
    if (names.empty())
        return {};
    // These two go in last, so the emptiness test above sees track names only. "All" must stay at
    // index 0, which historyFilter() reads as no filter.
    names.insert(names.begin(), {"All", "Stable"});
    return names;
}

std::optional<std::string> historyFilter(const std::vector<std::string>& names, int selectedSegment) {
    // Testing for a positive index before the cast keeps a negative segment from turning into a
    // huge unsigned number. Index 0 also falls through to no filter.
    if (selectedSegment > 0 && static_cast<std::size_t>(selectedSegment) < names.size())
        return names[static_cast<std::size_t>(selectedSegment)];
    return std::nullopt;
}

std::vector<HistoryEntryRef> filteredHistoryEntries(std::vector<HistoryEntryRef> rows,
                                                    const std::optional<std::string>& filter) {
    if (!filter)
        return rows;
    // The predicate says which rows to drop, not which to keep; the remaining rows stay in their
    // order.
    std::erase_if(rows, [&](const HistoryEntryRef& row) {
        if (*filter == "Stable")
            return row.release && row.release->trackName.has_value();
        // An optional without a value is unequal to any string, so releases without a track are
        // dropped here as well.
        return !row.release || row.release->trackName != *filter;
    });
    return rows;
}

std::vector<HistoryColumnSpec> historyColumns(bool withTrack) {
    std::vector<HistoryColumnSpec> columns{{HistoryColumn::version, "version", "Version", 110},
                                           {HistoryColumn::build, "build", "Build", 70}};
    if (withTrack)
        columns.push_back({HistoryColumn::track, "track", "Track", 90});
    columns.push_back({HistoryColumn::date, "date", "Date", 120});
    columns.push_back({HistoryColumn::status, "status", "Status", 130});
    return columns;
}

std::string historyCellText(const HistoryEntryRef& row, HistoryColumn column, const DateContext& context) {
    switch (column) {
    case HistoryColumn::version:
        return row.version();
    case HistoryColumn::build:
        return row.build();
    case HistoryColumn::track:
        return row.trackName().value_or("Stable");
    case HistoryColumn::date:
        if (row.release)
            return abbreviatedDate(row.release->completedAt, context);
        // A row without a release is taken to have an item, which is read unchecked; only its date
        // may be absent.
        return row.item->pubDate ? abbreviatedDate(*row.item->pubDate, context) : missing;
    case HistoryColumn::status:
        return historyStatusText(row);
    }
    return {};
}

std::string historyStatusText(const HistoryEntryRef& row) {
    if (!row.release)
        return "Imported \u00B7 live";
    // Removal is tested before the upload state, so a release that was verified live and then
    // taken out of the feed reads as removed.
    if (row.release->feedStatus == FeedStatus::removed)
        return "Removed from feed";
    return row.release->uploadStatus == UploadStatus::verifiedLive ? "Live" : "Not uploaded";
}

Tone historyStatusTone(const HistoryEntryRef& row) {
    const std::string status = historyStatusText(row);
    // The tone is derived from the status text, so rewording a status means changing it here too.
    // An imported row's text isn't exactly "Live", which is why the missing release is tested as
    // well.
    if (status == "Live" || !row.release)
        return Tone::green;
    return status == "Not uploaded" ? Tone::orange : Tone::secondary;
}

std::optional<FeedKey> historyPendingFeed(const std::vector<FeedKey>& feedsNeedingUpdate, const Release* selected) {
    if (selected) {
        // Two absent addresses compare equal, so a release of the app's main feed matches the key
        // without an address. If the selected release's feed isn't pending, the first pending one
        // is used below.
        for (const FeedKey& key : feedsNeedingUpdate)
            if (key.separateFeedURL == selected->separateFeedURL)
                return key;
    }
    if (feedsNeedingUpdate.empty())
        return std::nullopt;
    return feedsNeedingUpdate.front();
}

UpdateFeedButton updateFeedButton(const std::optional<FeedKey>& pending, const std::optional<std::string>& trackName,
                                  const std::optional<std::string>& lock) {
    if (!pending)
        return {"Update Feed\u2026", false, "The feed is up to date"};
    // A lock only disables the button; title and tooltip stay the same as without it.
    return {trackName ? text::sentence("Update {} Feed\u2026", *trackName) : "Update Feed\u2026", !lock.has_value(),
            "Stage a fresh appcast.xml to upload"};
}

std::vector<FactRow> releaseFacts(const Release& release, const DateContext& context) {
    std::vector<FactRow> facts;
    if (release.trackName) {
        facts.push_back(fact("Track", *release.trackName));
        // The channel wins over the separate feed's address. The general wording is left for a
        // release that has a track name but records neither.
        std::string wentTo = release.channel
                                 ? text::sentence("The \u201C{}\u201D channel in the app's feed", *release.channel)
                             : release.separateFeedURL ? *release.separateFeedURL
                                                       : std::string("Its own feed");
        facts.push_back(fact("Went to", std::move(wentTo)));
    }
    std::string architectures;
    // The separator is added only once something is in the text: arm64 and x86_64 give "arm64,
    // x86_64". An empty list leaves the text empty, and fact() turns that into the dash.
    for (const std::string& architecture : release.architectures)
        architectures += (architectures.empty() ? "" : ", ") + architecture;
    std::string commit = missing;
    // The note on uncommitted changes is added only to a known commit, and an unrecorded gitDirty
    // counts as false.
    if (release.gitCommit && !release.gitCommit->empty())
        commit = *release.gitCommit + (release.gitDirty.value_or(false) ? " (with uncommitted changes)" : "");
    facts.push_back(fact("Released", longDateShortTime(release.completedAt, context)));
    facts.push_back(
        fact("Archive", text::sentence("{} \u00B7 {}", release.archiveFilename, byteCount(release.length))));
    facts.push_back(fact("Download", release.enclosureURL));
    facts.push_back(fact("Minimum macOS", release.minimumSystemVersion));
    facts.push_back(fact("Architectures", architectures));
    facts.push_back(fact("SHA-256", release.sha256));
    facts.push_back(fact("EdDSA signature", release.edSignature));
    facts.push_back(fact("Notarization ID", orMissing(release.notarySubmissionID)));
    facts.push_back(fact("Sparkle", orMissing(release.sparkleVersion)));
    facts.push_back(fact("Xcode", orMissing(release.xcodeVersion)));
    facts.push_back(fact("Git branch", orMissing(release.gitBranch)));
    facts.push_back(fact("Git commit", commit));
    facts.push_back(fact("Simulated Apple", release.simulated ? "Yes \u2014 not notarized" : "No"));
    return facts;
}

std::vector<FactRow> importedFacts(const ImportedItem& item) {
    // Only an absent length gives the dash; a length of 0 is still formatted as a size.
    return {fact("Download", orMissing(item.enclosureURL)),
            fact("Length", item.length ? byteCount(*item.length) : missing),
            fact("EdDSA signature", orMissing(item.edSignature)),
            fact("Minimum macOS", orMissing(item.minimumSystemVersion))};
}

HistoryDetail historyDetail(const HistoryEntryRef* selected, const std::optional<std::string>& lock,
                            const DateContext& context) {
    HistoryDetail detail;
    if (!selected)
        return detail;
    detail.heading = selected->version();
    detail.buildLine = "Build " + selected->build();
    // Everything an imported entry needs is filled in here, and the early return leaves the
    // release fields at their defaults. Past this block the release pointer is followed without a
    // test.
    if (const ImportedItem* item = selected->item) {
        detail.kind = HistoryDetail::Kind::imported;
        if (item->notes && !item->notes->empty())
            detail.notes = item->notes;
        detail.facts = importedFacts(*item);
        detail.feedXML = item->rawXML;
        return detail;
    }
    const Release& release = *selected->release;
    detail.kind = HistoryDetail::Kind::release;
    detail.trackPill = release.trackName;
    detail.editorText = release.notes;
    detail.editable = !lock;
    detail.lockMessage = lock;
    detail.feedButtonTitle = release.feedStatus == FeedStatus::removed ? "Restore to Feed" : "Remove from Feed";
    // There is nothing left to upload once the files are verified live, and a removed release has
    // to be restored to the feed before the upload is offered again.
    detail.uploadHidden =
        release.feedStatus == FeedStatus::removed || release.uploadStatus == UploadStatus::verifiedLive;
    detail.facts = releaseFacts(release, context);
    return detail;
}

HistoryDetailKey historyDetailKey(const HistoryEntryRef* selected, const std::optional<std::string>& lock) {
    HistoryDetailKey key;
    // The lock is set before the early return, so taking or releasing it changes the key even with
    // nothing selected.
    key.lock = lock;
    if (!selected)
        return key;
    key.entryID = selected->id();
    // The whole record is copied into the key, so a later comparison notices a change in any
    // compared field, such as the notes, even though the entry's id stays the same.
    if (selected->release)
        key.release = *selected->release;
    else
        key.item = *selected->item;
    return key;
}

} // namespace qm::screens

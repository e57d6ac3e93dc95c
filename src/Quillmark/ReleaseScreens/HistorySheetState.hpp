#pragma once

#include "Quillmark/Model/StagedFeed.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"
#include "Quillmark/ReleaseScreens/Tone.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <optional>
#include <string>
#include <vector>

// What the history sheet shows: the track filter, the list, the update-feed button and the detail.
namespace qm::screens {

/// "All", "Stable", then every track name (the project's tracks in order, then names only releases still carry);
/// empty when there is no track name at all, and the filter is hidden.
std::vector<std::string> historyFilterNames(const std::optional<Project>& project, const FeedHistory& history);
/// The name the selected segment filters by, or none ("All", or a segment out of range).
std::optional<std::string> historyFilter(const std::vector<std::string>& names, int selectedSegment);

/// The rows a filter keeps: "Stable" keeps imported items and releases without a track; a track's name keeps that
/// track's releases; no filter keeps all.
std::vector<HistoryEntryRef> filteredHistoryEntries(std::vector<HistoryEntryRef> rows,
                                                    const std::optional<std::string>& filter);

enum class HistoryColumn { version, build, track, date, status };
struct HistoryColumnSpec {
    HistoryColumn column;
    std::string identifier;
    std::string title;
    int width;
};
/// Version, Build, Track (only with track names), Date, Status.
std::vector<HistoryColumnSpec> historyColumns(bool withTrack);
std::string historyCellText(const HistoryEntryRef& row, HistoryColumn column, const DateContext& context = {});
/// "Imported · live", "Removed from feed", "Live" or "Not uploaded".
std::string historyStatusText(const HistoryEntryRef& row);
Tone historyStatusTone(const HistoryEntryRef& row);

/// The feed "Update Feed…" stages: the selected release's own feed when it needs it, else the first that does.
std::optional<FeedKey> historyPendingFeed(const std::vector<FeedKey>& feedsNeedingUpdate, const Release* selected);
struct UpdateFeedButton {
    std::string title;
    bool enabled = false;
    std::string tooltip;

    bool operator==(const UpdateFeedButton&) const = default;
};
/// `trackName` names a separate feed's track; `lock` is the release lock's sentence while one holds.
UpdateFeedButton updateFeedButton(const std::optional<FeedKey>& pending, const std::optional<std::string>& trackName,
                                  const std::optional<std::string>& lock);

/// One row of a facts card; long values (31 characters or more) are set in the monospaced font.
struct FactRow {
    std::string label;
    std::string value; ///< "—" when missing
    bool monospaced = false;

    bool operator==(const FactRow&) const = default;
};
std::vector<FactRow> releaseFacts(const Release& release, const DateContext& context = {});
std::vector<FactRow> importedFacts(const ImportedItem& item);

/// The detail of the selected entry.
struct HistoryDetail {
    enum class Kind { empty, release, imported };
    Kind kind = Kind::empty;
    std::string heading;
    std::string buildLine;
    std::optional<std::string> trackPill;
    std::vector<FactRow> facts;
    // An imported item.
    std::optional<std::string> notes; ///< shown only when not empty
    std::string feedXML;
    // A release.
    std::string editorText;
    bool editable = true;
    std::optional<std::string> lockMessage; ///< the lock row, and the disabled buttons' tooltip
    std::string feedButtonTitle;            ///< "Remove from Feed" or "Restore to Feed"
    bool uploadHidden = false;              ///< "Upload Files…"

    bool operator==(const HistoryDetail&) const = default;
};
HistoryDetail historyDetail(const HistoryEntryRef* selected, const std::optional<std::string>& lock,
                            const DateContext& context = {});

/// What the detail shows: the selected entry's id and record and the lock. The detail, and with it the notes
/// editor, is rebuilt only when this changes, so a re-render for anything else keeps the text being typed.
struct HistoryDetailKey {
    std::string entryID;
    std::optional<Release> release;
    std::optional<ImportedItem> item;
    std::optional<std::string> lock;

    bool operator==(const HistoryDetailKey&) const = default;
};
HistoryDetailKey historyDetailKey(const HistoryEntryRef* selected, const std::optional<std::string>& lock);

} // namespace qm::screens

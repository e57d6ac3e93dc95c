/*
 * Checks the logic behind the history sheet without opening a window: the order of its rows, the
 * track filter, the cell texts, the feed to update next, and the facts and detail of the selected
 * entry. Rows are HistoryEntryRef values that point either at a release or at an imported item, so
 * the tests keep those records alive as local variables. Texts are formatted with the shared
 * english fixture, which lets dates and sizes be compared letter by letter.
 */
#include "Quillmark/ReleaseScreens/HistorySheetState.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::screens {
namespace {

using testing::channelTrack;
using testing::historyOf;
using testing::importedItem;
using testing::screenProject;
using testing::screenRelease;
using testing::separateTrack;

using testing::english;

// Rows and entries are different types, so both are reduced to their id strings. That lets one
// reference list check entryRefs() and entries() alike.
std::vector<std::string> ids(const std::vector<HistoryEntryRef>& rows) {
    std::vector<std::string> out;
    for (const HistoryEntryRef& row : rows)
        out.push_back(row.id());
    return out;
}

std::vector<std::string> ids(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const HistoryEntry& entry : entries)
        out.push_back(entry.id());
    return out;
}

TEST(HistorySheetStateTest, RowsAreInTheHistorysOwnOrder) {
    const Project project = screenProject();
    const Release a = screenRelease(project, "1.0", "10");
    const Release b = screenRelease(project, "1.1", "11");
    const Release c = screenRelease(project, "2.0", "20");
    // The third history has build 20 both as a release and as an imported item, so even this plain
    // case depends on which goes first in a tie.
    std::vector<FeedHistory> histories{
        {},
        historyOf({a, b, c}),
        historyOf({a, c}, {importedItem("11", "1.1"), importedItem("9", std::nullopt), importedItem("20", "2.0")}),
    };
    // Out of order, as an imported history could leave it.
    FeedHistory shuffled;
    // The lists are filled in directly to keep the order as written: builds 10, 20, 11 and items
    // 5, 15 must come out as 20, 15, 11, 10, 5.
    shuffled.releases = {a, c, b};
    shuffled.imported = ImportedFeed{};
    shuffled.imported->items = {importedItem("5", "0.5"), importedItem("15", "1.5")};
    histories.push_back(shuffled);
    // Builds of equal rank keep the order they came in, and a release goes ahead of an item of its rank.
    Release again = screenRelease(project, "1.1.1", "11");
    // Expected here: both releases of build 11 as listed, then the item of build 11, the release
    // of build 10 and the item of build 10.
    FeedHistory ties;
    ties.releases = {b, again, a};
    ties.imported = ImportedFeed{};
    ties.imported->items = {importedItem("11", "1.1"), importedItem("10", "1.0")};
    histories.push_back(ties);
    // The vector already holds a copy of the first arrangement, so swapping the two equal builds
    // gives a second case. A sort that broke ties by version instead of by position would fail one
    // of the two.
    std::swap(ties.releases[0], ties.releases[1]);
    histories.push_back(ties);
    for (const FeedHistory& history : histories) {
        // What one stable sort of the releases, then the items, by Sparkle's order gives.
        std::vector<HistoryEntry> reference;
        // Releases must be added before the items: the sort below is stable, so this order decides
        // ties between them.
        for (const Release& release : history.releases)
            reference.emplace_back(release);
        if (history.imported)
            for (const ImportedItem& item : history.imported->items)
                reference.emplace_back(item);
        // Greater than zero puts the newest build first, and equal builds compare as false both
        // ways, which a standard sort needs.
        std::stable_sort(reference.begin(), reference.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
            return SparkleVersionComparator::compare(a.build(), b.build()) > 0;
        });
        EXPECT_EQ(ids(history.entryRefs()), ids(reference));
        EXPECT_EQ(ids(history.entries()), ids(reference));
    }
}

TEST(HistorySheetStateTest, TheFilterOffersEveryTrackNameAndKeepsItsRows) {
    Project project = screenProject();
    const FeedHistory plain = historyOf({screenRelease(project, "1.0", "10")});
    // A project without tracks, or no project at all, gets no filter names as long as the releases
    // name no track either.
    EXPECT_TRUE(historyFilterNames(project, plain).empty());
    EXPECT_TRUE(historyFilterNames(std::nullopt, plain).empty());

    const Track beta = channelTrack();
    const Track nightly = separateTrack();
    // This track is left out of project.tracks, so the name Old can come from its release alone.
    // It is listed after the tracks the project still has.
    Track removed = channelTrack("Old", "old");
    project.tracks = std::vector<Track>{beta, nightly};
    const Release stable = screenRelease(project, "1.0", "10");
    const Release onBeta = screenRelease(project, "1.1", "11", beta);
    const Release onOld = screenRelease(project, "1.2", "12", removed);
    const FeedHistory history = historyOf({stable, onBeta, onOld}, {importedItem("9", "0.9")});
    const std::vector<std::string> names = historyFilterNames(project, history);
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Stable", "Beta", "Nightly", "Old"}));

    // The segment is a position in names: 0 is All, 1 is Stable, and 2 to 4 are Beta, Nightly and
    // Old.
    const auto rows = [&](int segment) {
        return ids(filteredHistoryEntries(history.entryRefs(), historyFilter(names, segment)));
    };
    // The id of an imported item joins its build and its download address. The item names no
    // track, so it also shows up under Stable.
    const std::string item = "i-9|https://example.com/atlas/Atlas-9.zip";
    EXPECT_EQ(rows(0), (std::vector<std::string>{"r-" + onOld.id.text(), "r-" + onBeta.id.text(),
                                                 "r-" + stable.id.text(), item}));
    EXPECT_EQ(rows(1), (std::vector<std::string>{"r-" + stable.id.text(), item}));
    EXPECT_EQ(rows(2), (std::vector<std::string>{"r-" + onBeta.id.text()}));
    // Nightly is offered because the project has the track, though no release has gone there yet.
    EXPECT_TRUE(rows(3).empty());
    // A segment outside 0 to 4, too high or negative, falls back to All, so a stale selection
    // still shows rows.
    EXPECT_EQ(rows(9), rows(0));
    EXPECT_EQ(rows(-1), rows(0));
}

TEST(HistorySheetStateTest, CellsAndStatusOfReleasesAndImportedItems) {
    const Project project = screenProject();
    Release staged = screenRelease(project, "1.2", "12", channelTrack());
    Release live = screenRelease(project, "1.1", "11");
    live.uploadStatus = UploadStatus::verifiedLive;
    // Copied after live was marked as uploaded, so this release is both verified live and removed.
    // The removal must win in the status text and its tone.
    Release removed = live;
    removed.feedStatus = FeedStatus::removed;
    ImportedItem dated = importedItem("9", "0.9");
    dated.pubDate = testing::screenTime("2024-12-24T08:00:00.000Z");
    // With neither a version nor a date, the version cell falls back to the build, 8, and the date
    // cell shows a dash.
    const ImportedItem bare = importedItem("8", std::nullopt);

    struct Case {
        // Points at the local records above, which must outlive the table.
        HistoryEntryRef row;
        std::vector<std::string> cells; ///< version, build, track, date, status
        Tone tone;
    };
    const std::vector<Case> cases{
        {{&staged, nullptr}, {"1.2", "12", "Beta", "Jun 1, 2025", "Not uploaded"}, Tone::orange},
        {{&live, nullptr}, {"1.1", "11", "Stable", "Jun 1, 2025", "Live"}, Tone::green},
        {{&removed, nullptr}, {"1.1", "11", "Stable", "Jun 1, 2025", "Removed from feed"}, Tone::secondary},
        {{nullptr, &dated}, {"0.9", "9", "Stable", "Dec 24, 2024", "Imported \u00B7 live"}, Tone::green},
        {{nullptr, &bare}, {"8", "8", "Stable", "\u2014", "Imported \u00B7 live"}, Tone::green},
    };
    // The order must match the cells of each case, since column i is compared with cells[i].
    const std::vector<HistoryColumn> columns{HistoryColumn::version, HistoryColumn::build, HistoryColumn::track,
                                             HistoryColumn::date, HistoryColumn::status};
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ(historyCellText(c.row, columns[i], english), c.cells[i]) << c.row.id();
        EXPECT_EQ(historyStatusTone(c.row), c.tone) << c.row.id();
    }
    EXPECT_EQ(historyColumns(false).size(), 4u);
    EXPECT_EQ(historyColumns(true)[2].identifier, "track");
}

TEST(HistorySheetStateTest, UpdateFeedStagesTheSelectedReleasesFeedFirst) {
    const Project project = screenProject();
    const Track nightly = separateTrack();
    const Release onMain = screenRelease(project, "1.0", "10");
    const Release onNightly = screenRelease(project, "1.1", "11", nightly);
    const Release other = screenRelease(project, "1.2", "12", separateTrack("Canary", "https://example.com/c/"));
    const FeedKey mainFeed{project.id, std::nullopt};
    // The key takes the address stored in the release, since that is what ties the selected
    // release to a pending feed. The main feed has no address of its own.
    const FeedKey nightlyFeed{project.id, onNightly.separateFeedURL};
    const std::vector<FeedKey> both{mainFeed, nightlyFeed};

    EXPECT_EQ(historyPendingFeed(both, &onNightly), nightlyFeed);
    EXPECT_EQ(historyPendingFeed(both, &onMain), mainFeed);
    // Canary's feed isn't among the pending ones, so the first pending feed is taken, just as with
    // nothing selected.
    EXPECT_EQ(historyPendingFeed(both, &other), mainFeed);
    EXPECT_EQ(historyPendingFeed(both, nullptr), mainFeed);
    EXPECT_EQ(historyPendingFeed({nightlyFeed}, &onMain), nightlyFeed);
    EXPECT_FALSE(historyPendingFeed({}, &onMain));

    const std::string lock = "Atlas 2.0 isn't finished.";
    EXPECT_EQ(updateFeedButton(std::nullopt, std::nullopt, std::nullopt),
              (UpdateFeedButton{"Update Feed\u2026", false, "The feed is up to date"}));
    EXPECT_EQ(updateFeedButton(mainFeed, std::nullopt, std::nullopt),
              (UpdateFeedButton{"Update Feed\u2026", true, "Stage a fresh appcast.xml to upload"}));
    // A lock disables the button but leaves its title and tooltip as they are; the lock text isn't
    // shown here.
    EXPECT_EQ(updateFeedButton(nightlyFeed, "Nightly", lock),
              (UpdateFeedButton{"Update Nightly Feed\u2026", false, "Stage a fresh appcast.xml to upload"}));
}

TEST(HistorySheetStateTest, FactsNameEveryDetailAndSetLongValuesInMonospace) {
    const Project project = screenProject();
    Release release = screenRelease(project, "1.1", "11", channelTrack());
    release.gitBranch = "main";
    release.gitCommit = "0a1b2c3";
    release.gitDirty = true;
    release.simulated = true;
    release.minimumSystemVersion = "";
    const std::vector<FactRow> facts = releaseFacts(release, english);
    std::vector<std::string> labels;
    for (const FactRow& row : facts)
        labels.push_back(row.label);
    // The numbers in facts[...] below are positions in this list: 1 is Went to, 3 is Archive, 13
    // is Git commit. A row added or moved here shifts them.
    EXPECT_EQ(labels, (std::vector<std::string>{"Track", "Went to", "Released", "Archive", "Download", "Minimum macOS",
                                                "Architectures", "SHA-256", "EdDSA signature", "Notarization ID",
                                                "Sparkle", "Xcode", "Git branch", "Git commit", "Simulated Apple"}));
    // The sentence has 36 characters and so is set in monospace, while the archive line has 23 and
    // isn't.
    EXPECT_EQ(facts[1], (FactRow{"Went to", "The \u201Cbeta\u201D channel in the app's feed", true}));
    // A narrow no-break space stands before AM; an ordinary space would not compare equal.
    EXPECT_EQ(facts[2].value, "June 1, 2025 at 10:00\u202FAM");
    EXPECT_EQ(facts[3], (FactRow{"Archive", "Atlas-1.1.zip \u00B7 12.3 MB", false}));
    EXPECT_EQ(facts[5].value, "\u2014");
    EXPECT_EQ(facts[6].value, "arm64, x86_64");
    EXPECT_TRUE(facts[7].monospaced);
    EXPECT_EQ(facts[9].value, "\u2014");
    EXPECT_EQ(facts[13].value, "0a1b2c3 (with uncommitted changes)");
    EXPECT_EQ(facts[14].value, "Yes \u2014 not notarized");
    // Thirty characters stay in the system font, thirty-one go monospaced.
    release.trackName = std::string(30, 'x');
    EXPECT_FALSE(releaseFacts(release, english)[0].monospaced);
    release.trackName = std::string(31, 'x');
    EXPECT_TRUE(releaseFacts(release, english)[0].monospaced);

    // A release on a separate feed shows the feed's address in place of the sentence about a
    // channel. One without a track has neither of the first two rows, so its list starts at
    // Released.
    const Release onOwnFeed = screenRelease(project, "1.2", "12", separateTrack());
    EXPECT_EQ(releaseFacts(onOwnFeed, english)[1].value, "https://example.com/atlas/nightly/appcast.xml");
    EXPECT_EQ(releaseFacts(screenRelease(project, "1.0", "10"), english)[0].label, "Released");

    // Details an imported item lacks keep their row with a dash. The download address has 37
    // characters, hence the monospace.
    EXPECT_EQ(importedFacts(importedItem("9", "0.9")),
              (std::vector<FactRow>{{"Download", "https://example.com/atlas/Atlas-9.zip", true},
                                    {"Length", "\u2014", false},
                                    {"EdDSA signature", "\u2014", false},
                                    {"Minimum macOS", "\u2014", false}}));
}

// A release record read from disk may hold any channel or file name: the facts that put one in a sentence keep
// their order whatever it holds.
TEST(HistorySheetStateTest, FactsKeepTheirOrderWhateverANameHolds) {
    const Project project = screenProject();
    // Returns the two facts that put a name inside other text: Went to holds the channel, Archive
    // the file name.
    const auto factsWith = [&](const std::string& channel, const std::string& archive) {
        Release release = screenRelease(project, "1.1", "11", channelTrack("Beta", channel));
        release.archiveFilename = archive;
        const std::vector<FactRow> facts = releaseFacts(release, english);
        return std::vector<std::string>{facts[1].value, facts[3].value};
    };
    // The first name has Hebrew letters followed by a digit, the second a right-to-left override
    // character. Either could reorder the words around it when the text is displayed.
    for (const std::string name : {"\u05D1\u05D8\u05D0 2", "be\u202Eta"}) {
        const std::string archive = name + " 1.1.zip";
        const auto shown = factsWith(name, archive);
        // The same facts made with a plain Latin word give the layout to expect, so the wording
        // around the name isn't repeated in this test.
        const auto standIn = factsWith("NAME", "NAME");
        EXPECT_EQ(testing::visualOrder(shown[0]), testing::expectedOrder(standIn[0], "NAME", name)) << name;
        EXPECT_EQ(testing::visualOrder(shown[1]), testing::expectedOrder(standIn[1], "NAME", archive)) << name;
    }
}

TEST(HistorySheetStateTest, TheDetailFollowsTheEntryAndTheLock) {
    const Project project = screenProject();
    Release release = screenRelease(project, "1.1", "11", channelTrack());
    const std::string lock = "Atlas 2.0 isn't finished. Finish or discard it first: it depends on the project and "
                             "the feed as they are.";
    // The row points at release, so the changes made to the release below show up in the next
    // historyDetail call without a new row.
    const HistoryEntryRef row{&release, nullptr};

    HistoryDetail detail = historyDetail(&row, std::nullopt, english);
    EXPECT_EQ(detail.kind, HistoryDetail::Kind::release);
    EXPECT_EQ(detail.heading, "1.1");
    EXPECT_EQ(detail.buildLine, "Build 11");
    EXPECT_EQ(detail.trackPill, "Beta");
    EXPECT_EQ(detail.editorText, "Notes for 1.1");
    EXPECT_TRUE(detail.editable);
    EXPECT_EQ(detail.feedButtonTitle, "Remove from Feed");
    EXPECT_FALSE(detail.uploadHidden);

    detail = historyDetail(&row, lock, english);
    EXPECT_FALSE(detail.editable);
    EXPECT_EQ(detail.lockMessage, lock);

    // Removal flips the feed button to its opposite and hides the upload, even though the release
    // was never uploaded.
    release.feedStatus = FeedStatus::removed;
    detail = historyDetail(&row, std::nullopt, english);
    EXPECT_EQ(detail.feedButtonTitle, "Restore to Feed");
    EXPECT_TRUE(detail.uploadHidden);
    // Back in the feed but already live: this alone hides the upload as well, so each of the two
    // reasons is tested apart from the other.
    release.feedStatus = FeedStatus::inFeed;
    release.uploadStatus = UploadStatus::verifiedLive;
    EXPECT_TRUE(historyDetail(&row, std::nullopt, english).uploadHidden);

    ImportedItem item = importedItem("9", std::nullopt);
    item.notes = "";
    const HistoryEntryRef imported{nullptr, &item};
    detail = historyDetail(&imported, std::nullopt, english);
    EXPECT_EQ(detail.kind, HistoryDetail::Kind::imported);
    EXPECT_EQ(detail.heading, "9");
    EXPECT_FALSE(detail.notes);
    EXPECT_EQ(detail.feedXML, item.rawXML);
    // No selection is passed as a null row and gives the empty kind.
    EXPECT_EQ(historyDetail(nullptr, std::nullopt, english).kind, HistoryDetail::Kind::empty);
}

TEST(HistorySheetStateTest, TheDetailKeyChangesOnlyWithTheEntryItsRecordOrTheLock) {
    const Project project = screenProject();
    Release release = screenRelease(project, "1.1", "11");
    Release other = screenRelease(project, "1.0", "10");
    const HistoryEntryRef row{&release, nullptr};
    // Taken before the release changes. The last check uses the same row and pointer, so it passes
    // just because the key reflects the contents of the record and not merely which record it is.
    const HistoryDetailKey before = historyDetailKey(&row, std::nullopt);
    EXPECT_EQ(historyDetailKey(&row, std::nullopt), before);
    EXPECT_NE(historyDetailKey(&row, std::string("locked")), before);
    const HistoryEntryRef otherRow{&other, nullptr};
    EXPECT_NE(historyDetailKey(&otherRow, std::nullopt), before);
    release.notes = "Saved elsewhere";
    EXPECT_NE(historyDetailKey(&row, std::nullopt), before);
}

} // namespace
} // namespace qm::screens

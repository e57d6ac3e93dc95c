/*
 * Covers the feed imported from an existing appcast and the history that merges its items with the
 * app's own releases. The history answers which builds are taken, what is newest in the feed, and
 * which version, build and archive name to suggest next. Releases and imported items both feed
 * these answers, but a release's feed status and track decide where it counts. The helpers build
 * short histories in which one such detail differs at a time.
 */
#include "RecordSamples.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using records::at;
using records::feedOf;
using records::item;
using records::keysOf;

// Defaults give a release on the main track that is in the feed, so a test names just the detail
// it is about.
Release release(std::string build, std::string version = "1.0", std::optional<Track> track = std::nullopt,
                FeedStatus status = FeedStatus::inFeed) {
    Release r = records::fullRelease(std::move(build), std::move(version));
    r.feedStatus = status;
    r.setTrack(track);
    return r;
}

// The prefix tells a release ("r") from an imported item ("i"), which keeps the order visible when
// both have the same build: release 11 becomes "r11" and item 11 becomes "i11".
std::vector<std::string> ids(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.asRelease() ? "r" + e.build() : "i" + e.build());
    return out;
}

TEST(ImportedFeedTest, RoundTripsWithItsExactKeys) {
    ImportedItem full = item("12", "https://example.com/App-1.2.zip", "1.2");
    full.title = "Version 1.2";
    full.pubDate = at(1'600'000'000'000);
    full.notes = "<p>Notes</p>";
    // Larger than 32 bits can hold (4,294,967,295), so a narrowed length would fail the round
    // trip.
    full.length = 5'000'000'000;
    full.edSignature = "sig==";
    full.minimumSystemVersion = "12.0";
    ImportedFeed feed = feedOf({full, item("11")});
    feed.sourceURL = "https://example.com/appcast.xml";
    feed.channelTitle = "App";
    feed.namespaces = {{"sparkle", "http://www.andymatuschak.org/xml-namespaces/sparkle"}};

    EXPECT_EQ(records::roundTrip(feed), feed);
    const auto j = json::encode(feed);
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"schemaVersion", "sourceURL", "importedAt", "channelTitle",
                                                "namespaces", "items"}));
    EXPECT_EQ(keysOf(j["items"][0]),
              (std::set<std::string>{"rawXML", "title", "build", "shortVersion", "pubDate", "notes", "enclosureURL",
                                     "length", "edSignature", "minimumSystemVersion"}));
    // The second item sets none of its optional fields, and their keys are left out instead of
    // being written as null.
    EXPECT_EQ(keysOf(j["items"][1]), (std::set<std::string>{"rawXML", "build"}));

    records::expectRequired<ImportedFeed>(j, {"schemaVersion", "importedAt", "namespaces", "items"});
    records::expectOptional<ImportedFeed>(j, {"sourceURL", "channelTitle"});
    records::expectRequired<ImportedItem>(j["items"][0], {"rawXML", "build"});
    records::expectOptional<ImportedItem>(j["items"][0], {"title", "shortVersion", "pubDate", "notes", "enclosureURL",
                                                          "length", "edSignature", "minimumSystemVersion"});
    json::Json badItem = j;
    // A build is text in the JSON form, so the number 11 is refused and not converted.
    badItem["items"][1]["build"] = 11;
    EXPECT_THROW(json::decode<ImportedFeed>(badItem), JsonError);
}

TEST(FeedHistoryTest, EntriesAreNewestBuildFirstWithReleasesAheadOnTies) {
    // Build 11 is on both sides: entries() lists both with the release first, and allBuilds()
    // keeps the duplicate, giving releases in their stored order and then items in theirs. The
    // highest build is the imported 12, hence 13 as the next one.
    FeedHistory h{{release("10"), release("11")}, feedOf({item("9"), item("11"), item("12")})};
    EXPECT_EQ(ids(h.entries()), (std::vector<std::string>{"i12", "r11", "i11", "r10", "i9"}));
    EXPECT_EQ(h.allBuilds(), (std::vector<std::string>{"10", "11", "9", "11", "12"}));
    EXPECT_EQ(h.nextBuild(), "13");

    FeedHistory empty;
    EXPECT_TRUE(empty.entries().empty());
    EXPECT_EQ(empty.nextBuild(), "1");
}

TEST(FeedHistoryTest, EntryIdentitiesAndTexts) {
    const HistoryEntry r{release("7", "2.0")};
    EXPECT_EQ(r.id(), "r-9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D");
    const HistoryEntry bare{item("5")};
    // An item's identity is its build, a bar and its URL, so the part after the bar is empty for
    // an item without a URL. Its version text falls back to the build.
    EXPECT_EQ(bare.id(), "i-5|");
    EXPECT_EQ(bare.version(), "5");
    EXPECT_TRUE(bare.isInFeed());
    const HistoryEntry a{item("5", "https://x/A.zip", "1.5")};
    const HistoryEntry b{item("5", "https://x/A.zip")};
    EXPECT_EQ(a.id(), "i-5|https://x/A.zip");
    // The version takes no part in the identity: these two items differ in it and still share an
    // id.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.version(), "1.5");
    EXPECT_FALSE(HistoryEntry{release("8", "1", std::nullopt, FeedStatus::removed)}.isInFeed());
}

TEST(FeedHistoryTest, ReleasesInFeedAndLatestMainFeedEntry) {
    // The three releases part the questions from each other: build 30 has left the feed, build 40
    // is in the feed on a track, and build 20 is in the feed on the main track. Releases in the
    // feed are therefore 40 and 20, but the latest main entry is 20.
    const Release removedNewest = release("30", "3.0", std::nullopt, FeedStatus::removed);
    const Release onTrack = release("40", "4.0", records::channelTrack());
    FeedHistory h{{removedNewest, onTrack, release("20", "2.0")}, std::nullopt};
    std::vector<std::string> inFeed;
    for (const auto& r : h.releasesInFeed())
        inFeed.push_back(r.build);
    EXPECT_EQ(inFeed, (std::vector<std::string>{"40", "20"}));
    ASSERT_TRUE(h.latestInFeed());
    EXPECT_EQ(h.latestInFeed()->build(), "20");
    // The removed release still sets the suggestion; the track's newer release never does.
    EXPECT_EQ(h.suggestedVersion(std::nullopt), "3.1");
    EXPECT_EQ(h.suggestedVersion(records::separateTrack(), std::nullopt), "3.1");
}

TEST(FeedHistoryTest, SuggestedVersion) {
    struct Case {
        FeedHistory history;
        std::optional<std::string> projectVersion;
        std::string expected;
    };
    // History wins over the project's version: 1.2 leads to 1.3 although the project says 9.0. A
    // prerelease such as 1.4b2 leads to its own final version 1.4, not to 1.5. When the newest
    // version holds no number, as with "beta", the project's version is used, and 1.0 when there
    // is none.
    const std::vector<Case> cases{
        {{}, " 2.3b ", "2.3"},
        {{}, std::nullopt, "1.0"},
        {{{}, feedOf({item("14", std::nullopt, "1.4b2")})}, "9.0", "1.4"},
        {{{release("3", "1.2")}, std::nullopt}, "9.0", "1.3"},
        {{{release("3", "beta")}, std::nullopt}, "9.0", "9.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.history.suggestedVersion(c.projectVersion), c.expected) << c.expected;
}

TEST(FeedHistoryTest, ArchiveFilenameTakesTheBuildWhenTheNameOrVersionIsTaken) {
    struct Case {
        FeedHistory history;
        std::string version, build, expected;
    };
    // This release takes version 2.0 under an unrelated file name, while the next one takes the
    // file name under another version. Either clash adds the build to the name.
    Release shipped = release("6", "2.0");
    shipped.enclosureURL = "https://example.com/u/Other.zip";
    Release sameName = release("3", "1.0");
    sameName.enclosureURL = "https://example.com/u/My-App-2.0.zip";
    // A release with the build being named doesn't clash with itself, so 2.0 with build 6 keeps
    // the plain name. The space in the app name becomes a hyphen, which is why a URL ending in
    // My%20App-2.0.zip is a different file, and an item without a URL takes no name.
    const std::vector<Case> cases{
        {{}, "2.0", "7", "My-App-2.0.zip"},
        {{{shipped}, std::nullopt}, "2.0", "7", "My-App-2.0-7.zip"},
        {{{shipped}, std::nullopt}, "2.0", "6", "My-App-2.0.zip"},
        {{{sameName}, std::nullopt}, "2.0", "7", "My-App-2.0-7.zip"},
        {{{}, feedOf({item("1", "https://old.example.com/dl/My-App-2.0.zip")})}, "2.0", "7", "My-App-2.0-7.zip"},
        {{{}, feedOf({item("1", "https://old.example.com/dl/My%20App-2.0.zip")})}, "2.0", "7", "My-App-2.0.zip"},
        {{{}, feedOf({item("1")})}, "2.0", "7", "My-App-2.0.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.history.archiveFilename("My App", c.version, c.build, ArchiveFormat::zip), c.expected)
            << c.expected;
}

} // namespace
} // namespace qm

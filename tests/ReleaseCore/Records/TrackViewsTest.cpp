/*
 * Checks the views a project and its release history give of a single track. Resolving a project
 * for a track yields a copy with that track's build settings and, for a separate feed, its own
 * addresses. A history can be narrowed to one feed, to what is live, or to one track's entries,
 * and from these come the newest entry and the name of the "latest" file. No track at all stands
 * for the main line throughout.
 */
#include "RecordSamples.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TrackViewsTest, ProjectTracksByIdentity) {
    const Project p = records::fullProject();
    EXPECT_EQ(p.extraTracks().size(), 2u);
    // No identity means the main line, which has no track record. An identity that no track
    // carries gives nothing as well.
    EXPECT_FALSE(p.track(std::nullopt));
    EXPECT_EQ(p.track(records::separateTrack().id), records::separateTrack());
    EXPECT_FALSE(p.track(Uuid{}));
    Project bare = p;
    // The list of tracks is itself optional, and a project without one reads as having no extra
    // tracks.
    bare.tracks.reset();
    EXPECT_TRUE(bare.extraTracks().empty());
}

TEST(TrackViewsTest, ResolvingForATrack) {
    const Project p = records::fullProject();
    EXPECT_EQ(p.resolved(std::nullopt), p);

    const Project channel = p.resolved(records::channelTrack());
    // A channel shares the project's feed, so only scheme, configuration and format change.
    // Comparing whole projects also proves that nothing else did.
    Project expected = p;
    expected.scheme = "App Beta";
    expected.configuration = "Beta";
    expected.format = ArchiveFormat::dmg;
    EXPECT_EQ(channel, expected);

    const Project separate = p.resolved(records::separateTrack("https://example.com/nightly"));
    expected = p;
    expected.scheme = "App Nightly";
    expected.configuration = "Debug";
    expected.format = ArchiveFormat::zip;
    expected.uploadFolder = "https://example.com/nightly/";
    // Both overrides describe the main line's addresses, so they must go: kept, they would send
    // the separate track to the wrong feed. The folder gains its closing slash, and the pinned
    // feed address becomes the track's own.
    expected.feedURLOverride.reset();
    expected.downloadPrefixOverride.reset();
    expected.pinned->feedURL = "https://example.com/nightly/appcast.xml";
    EXPECT_EQ(separate, expected);

    Project unpinned = p;
    unpinned.pinned.reset();
    // Resolving changes the feed address of an existing pinned record but doesn't create a record
    // where the project has none.
    EXPECT_FALSE(unpinned.resolved(records::separateTrack()).pinned);
    // A folder that doesn't parse is treated like a channel.
    EXPECT_EQ(p.resolved(records::separateTrack("no folder")).uploadFolder, p.uploadFolder);
}

TEST(TrackViewsTest, HistoriesOfOneFeedOrTrack) {
    const Track nightly = records::separateTrack("https://example.com/nightly");
    Release main = records::fullRelease("1");
    main.uploadStatus = UploadStatus::staged;
    Release beta = records::fullRelease("2");
    beta.setTrack(records::channelTrack());
    Release night = records::fullRelease("3");
    night.setTrack(nightly);
    Release otherForm = records::fullRelease("4");
    // Feed addresses are compared as written. The closing slash makes this a third feed, so the
    // release appears neither in the main feed nor in the nightly one.
    otherForm.separateFeedURL = "https://example.com/nightly/appcast.xml/";
    const FeedHistory h{{main, beta, night, otherForm}, records::feedOf({records::item("0")})};

    // The empty optional is typed because feed() takes either an address or a track, and a bare
    // nullopt would fit both.
    const FeedHistory mainFeed = h.feed(std::optional<std::string>{});
    EXPECT_EQ(mainFeed.releases, (std::vector<Release>{main, beta}));
    EXPECT_EQ(mainFeed.imported, h.imported);
    EXPECT_EQ(h.feed(std::optional<Track>{}), mainFeed);
    // A channel track's releases live in the main feed, so asking for it gives the whole main
    // feed, not just the channel's part.
    EXPECT_EQ(h.feed(std::optional<Track>{records::channelTrack()}), mainFeed);

    const FeedHistory nightFeed = h.feed(std::optional<Track>{nightly});
    EXPECT_EQ(nightFeed.releases, (std::vector<Release>{night}));
    // The imported feed belongs to the main line and isn't handed to a separate one.
    EXPECT_FALSE(nightFeed.imported);

    const FeedHistory live = h.live();
    // Only the staged release drops out, and the feeds stay mixed: live() filters by upload
    // status, not by track.
    EXPECT_EQ(live.releases, (std::vector<Release>{beta, night, otherForm}));
    EXPECT_EQ(live.imported, h.imported);
}

TEST(TrackViewsTest, EntriesAndLatestPerTrack) {
    const Track beta = records::channelTrack();
    Release b5 = records::fullRelease("5", "1.5");
    b5.setTrack(beta);
    // The newest release of each line is taken out of its feed, so the listing of entries and the
    // search for the latest must give different answers.
    b5.feedStatus = FeedStatus::removed;
    Release b4 = records::fullRelease("4", "1.4");
    b4.setTrack(beta);
    Release m3 = records::fullRelease("3", "1.3");
    m3.feedStatus = FeedStatus::removed;
    const FeedHistory h{{b5, b4, m3}, records::feedOf({records::item("2")})};

    auto builds = [](const std::vector<HistoryEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.build());
        return out;
    };
    EXPECT_EQ(builds(h.entries(beta.id)), (std::vector<std::string>{"5", "4"}));
    // Entries include removed releases, and the imported item "2" follows the app's own release
    // "3".
    EXPECT_EQ(builds(h.stableEntries()), (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(builds(h.entries(std::optional<Uuid>{})), builds(h.stableEntries()));
    EXPECT_EQ(h.latestInFeed(beta.id)->build(), "4");
    // Build 3 is removed, so the main line falls back to the imported item. The beta line likewise
    // skips 5 and gives 4.
    EXPECT_EQ(h.latestInFeed(std::optional<Uuid>{})->build(), "2");
    EXPECT_FALSE(h.latestInFeed(records::separateTrack().id));
    // This one looks across lines: 4 from beta beats the imported 2.
    EXPECT_EQ(h.newestInFeed()->build(), "4");
    EXPECT_EQ(HistoryEntry{b4}.trackName(), "Beta Testers");
    EXPECT_FALSE(HistoryEntry{records::item("2")}.trackID());
}

// A staged release is in the feed but not yet on the host: what a line's users have, and the file its "latest" link
// serves, come from the newest release checked live (or an imported item).
TEST(TrackViewsTest, TheLiveEntryAndLatestFileOfALine) {
    const Track beta = records::channelTrack();
    Release b6 = records::fullRelease("6", "1.6");
    b6.setTrack(beta);
    b6.uploadStatus = UploadStatus::staged;
    b6.latestFilename = "My-App-beta-latest.zip";
    Release b4 = records::fullRelease("4", "1.4");
    b4.setTrack(beta);
    b4.latestFilename = "Old-Name-beta-latest.dmg";
    Release m5 = records::fullRelease("5", "1.5");
    m5.uploadStatus = UploadStatus::staged;
    Release m3 = records::fullRelease("3", "1.3");
    m3.latestFilename = "My-App-latest.dmg";
    const FeedHistory h{{b6, m5, b4, m3}, records::feedOf({records::item("2")})};

    EXPECT_EQ(h.latestInFeed(beta.id)->build(), "6");
    // Build 6 is staged, so it counts as in the feed but not as live.
    EXPECT_EQ(h.latestLive(beta.id)->build(), "4");
    EXPECT_EQ(h.latestLive(std::optional<Uuid>{})->build(), "3");
    // The name stored with the live release wins over the arguments: a zip is asked for, yet the
    // old name with its .dmg ending comes back, since that is the file the link serves.
    EXPECT_EQ(h.latestFilename("My App", ArchiveFormat::zip, beta), "Old-Name-beta-latest.dmg");
    EXPECT_EQ(h.latestFilename("My App", ArchiveFormat::zip, std::nullopt), "My-App-latest.dmg");

    // Only an imported item live on a line, or nothing: the name the app's name and the line's format give.
    const FeedHistory imported{{m5}, records::feedOf({records::item("2")})};
    EXPECT_EQ(imported.latestLive(std::optional<Uuid>{})->build(), "2");
    EXPECT_EQ(imported.latestFilename("My App", ArchiveFormat::dmg, std::nullopt), "My-App-latest.dmg");
    EXPECT_FALSE(imported.latestLive(beta.id));
    // Built from the arguments, the name takes hyphens for blanks and adds the track's slug: "My
    // App" and "Beta Testers" give "My-App-beta-testers-latest.zip".
    EXPECT_EQ(imported.latestFilename("My App", ArchiveFormat::zip, beta), "My-App-beta-testers-latest.zip");

    // Taken out of the feed after it went up: no longer what the line's users get, but still in its "latest" copy.
    Release m7 = records::fullRelease("7", "1.7");
    m7.feedStatus = FeedStatus::removed;
    m7.latestFilename = "New-Name-latest.zip";
    const FeedHistory withdrawn{{m7, b6, m5, b4, m3}, std::nullopt};
    EXPECT_EQ(withdrawn.latestLive(std::optional<Uuid>{})->build(), "3");
    EXPECT_EQ(withdrawn.latestUploaded(std::optional<Uuid>{})->build(), "7");
    // latestUploaded overlooks removal from the feed but not a pending upload: main gives the
    // removed 7, while beta still passes over the staged 6.
    EXPECT_EQ(withdrawn.latestUploaded(beta.id)->build(), "4");
    EXPECT_EQ(withdrawn.latestFilename("My App", ArchiveFormat::zip, std::nullopt), "New-Name-latest.zip");
}

} // namespace
} // namespace qm

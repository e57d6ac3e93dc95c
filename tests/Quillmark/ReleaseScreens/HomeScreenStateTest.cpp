/*
 * Checks what the home screen shows for a project, its feed history, its unfinished releases and a
 * possible readiness problem. Most tests go through pageOf, which fills in HomeInputs with a fixed
 * time and calls homePage; the resulting page is then compared part by part: the card or the track
 * rows, the suggested version, notices, recent releases and footer. Much of the detail concerns
 * the warning about a track's stale download link, which depends on builds, upload status and feed
 * status together. The last test covers the render key and the change counter.
 */
#include "Quillmark/ReleaseScreens/HomeScreenState.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::screens {
namespace {

using testing::channelTrack;
using testing::historyOf;
using testing::importedItem;
using testing::screenProject;
using testing::screenRelease;
using testing::screenTime;
using testing::separateTrack;

using testing::english;

// Takes a copy, so the caller's release stays staged. The feed status isn't touched: a release can
// be live and removed from the feed at once.
Release live(Release release) {
    release.uploadStatus = UploadStatus::verifiedLive;
    return release;
}

// The inputs hold a pointer to the history, so it must last until homePage returns. A temporary
// passed as the argument does, since it lives to the end of the whole calling expression.
HomePage pageOf(const Project& project, const FeedHistory& history, std::vector<Release> unfinished = {},
                std::optional<Problem> problem = std::nullopt) {
    HomeInputs inputs;
    inputs.project = project;
    inputs.history = &history;
    inputs.unfinishedReleases = std::move(unfinished);
    inputs.readinessProblem = std::move(problem);
    // A fixed time keeps phrases such as "3 days ago" the same on every run.
    inputs.now = screenTime("2025-06-04T10:00:00.000Z");
    return homePage(inputs, english);
}

TEST(HomeScreenStateTest, OneCardSaysWhatToDoNext) {
    Project plain = screenProject();
    Project withTracks = screenProject();
    const Track beta = channelTrack();
    withTracks.tracks = std::vector<Track>{beta};
    const Release staged = screenRelease(plain, "1.1", "11");
    // The track Old isn't among the project's tracks, so the page has no row in which this release
    // could appear.
    const Release stagedOnRemovedTrack = screenRelease(withTracks, "1.2", "12", channelTrack("Old", "old"));
    Problem setUp;
    setUp.title = "Atlas needs Sparkle setup";

    struct Case {
        std::string name;
        Project project;
        std::vector<Release> unfinished;
        std::optional<Problem> problem;
        HomeAttention attention;
        std::optional<std::string> cardTitle;
    };
    // The cases fix an order of precedence. A readiness problem beats a staged release. With
    // tracks, a staged release shows in its own row and needs no card, unless its track is gone:
    // then the card is the one place left for it.
    const std::vector<Case> cases{
        {"nothing staged, no tracks", plain, {}, std::nullopt, HomeAttention::nextUp, std::nullopt},
        {"a readiness problem wins", plain, {staged}, setUp, HomeAttention::problem, "Atlas needs Sparkle setup"},
        {"staged, no tracks", plain, {staged}, std::nullopt, HomeAttention::stagedRelease, "Atlas 1.1 isn't live yet"},
        {"staged on the main feed of an app with tracks",
         withTracks,
         {staged},
         std::nullopt,
         HomeAttention::tracks,
         std::nullopt},
        {"staged on a removed track",
         withTracks,
         {stagedOnRemovedTrack, staged},
         std::nullopt,
         HomeAttention::stagedRelease,
         "Atlas 1.2 isn't live yet"},
        {"tracks, nothing staged", withTracks, {}, std::nullopt, HomeAttention::tracks, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The history is empty in every case, so the choice rests on the project's tracks, the
        // unfinished releases and the problem alone.
        const HomePage page = pageOf(c.project, historyOf({}), c.unfinished, c.problem);
        EXPECT_EQ(page.attention, c.attention);
        // A missing card becomes an empty optional, so one comparison covers both that a card
        // exists and what its title is.
        EXPECT_EQ(page.card ? std::optional(page.card->title) : std::nullopt, c.cardTitle);
        // Track rows are filled exactly when the page is in its tracks state, so a card and the
        // rows never appear together in these cases.
        EXPECT_EQ(page.tracks.empty(), c.attention != HomeAttention::tracks);
        // A readiness problem hides the notices and the footer.
        EXPECT_EQ(page.footer.has_value(), !c.problem.has_value());
    }

    const Problem card = stagedReleaseProblem("Atlas", staged);
    EXPECT_EQ(card.kind, Problem::Kind::notUploaded);
    EXPECT_EQ(card.severity, Problem::Severity::warning);
    EXPECT_EQ(card.message, "It's built, notarized, and signed. Put its three files on your host, then Quillmark "
                            "checks they're live.");
    EXPECT_EQ(card.mainAction, Problem::Action::uploadFiles);
    EXPECT_EQ(card.secondaryAction, Problem::Action::cancelStagedRelease);
}

TEST(HomeScreenStateTest, TheNextVersionComesFromTheMainFeed) {
    Project project = screenProject();
    // With no release yet, the version comes from the project if it has a usable one: "beta"
    // isn't, so it gives 1.0 as if none were set, while 3.2 is taken as it stands.
    EXPECT_EQ(pageOf(project, {}).suggestedVersion, "1.0");
    project.projectVersion = "beta";
    EXPECT_EQ(pageOf(project, {}).suggestedVersion, "1.0");
    project.projectVersion = "3.2";
    EXPECT_EQ(pageOf(project, {}).suggestedVersion, "3.2");
    // A track's newer release doesn't move Stable's suggestion.
    const FeedHistory history =
        historyOf({screenRelease(project, "1.4.2", "40"), screenRelease(project, "2.0b", "41", channelTrack())});
    // The project version is still 3.2, but a release on the main feed takes over: the last number
    // of 1.4.2 goes up by one.
    EXPECT_EQ(pageOf(project, history).suggestedVersion, "1.4.3");
    EXPECT_EQ(releaseButtonTitle("1.4.3"), "Build & Release 1.4.3");
    EXPECT_EQ(releaseButtonTooltip("1.4.3", "Ctrl+R"), "Build & Release 1.4.3 (Ctrl+R)");
}

TEST(HomeScreenStateTest, EachFeedHasARowAndAStaleLinkIsWarnedAbout) {
    Project project = screenProject();
    const Track beta = channelTrack();
    const Track nightly = separateTrack();
    const Track canary = channelTrack("Canary", "canary");
    project.tracks = std::vector<Track>{beta, nightly, canary};
    const Release stable = live(screenRelease(project, "1.2", "12"));
    const Release onBeta = live(screenRelease(project, "1.1", "11", beta));
    const Release onNightly = live(screenRelease(project, "1.3", "13", nightly));
    // Kept staged on purpose: the Stable row must still call 1.2 the live version and mention 1.4
    // just in its headline.
    const Release stagedStable = screenRelease(project, "1.4", "14");
    const FeedHistory history = historyOf({stable, onBeta, onNightly, stagedStable});

    // The staged release is passed twice, in the history and as unfinished. The second is what the
    // row's unfinished field is checked against.
    const HomePage page = pageOf(project, history, {stagedStable});
    // Stable comes first, then the project's tracks in their own order, so row 1 is Beta, 2 is
    // Nightly and 3 is Canary.
    ASSERT_EQ(page.tracks.size(), 4u);
    EXPECT_EQ(page.tracks[0].title, "STABLE \u00B7 everyone");
    EXPECT_EQ(page.tracks[0].detail, "1.2 (build 12) is live");
    EXPECT_EQ(page.tracks[0].unfinished, stagedStable);
    EXPECT_EQ(page.tracks[0].headline, "1.4 isn't live yet");
    EXPECT_EQ(page.tracks[1].title, "BETA \u00B7 testers");
    EXPECT_EQ(page.tracks[1].titleTone, Tone::orange);
    EXPECT_EQ(page.tracks[1].detail, "1.1 (build 11) is live in the \u201Cbeta\u201D channel");
    // Beta's live build 11 is below Stable's live build 12, so whoever follows the Beta link gets
    // the older app.
    EXPECT_EQ(page.tracks[1].staleLink,
              "The Beta link is older than Stable: Atlas-beta-latest.zip still gets 1.1. Testers who start there "
              "update to 1.2 on their own; the next Beta release refreshes the link.");
    EXPECT_FALSE(page.tracks[1].unfinished);
    EXPECT_EQ(page.tracks[2].detail, "1.3 (build 13) is live in its own feed");
    EXPECT_FALSE(page.tracks[2].staleLink); // build 13 is newer than Stable's live 12; 14 is only staged
    EXPECT_EQ(page.tracks[3].detail, "No Canary release yet");
    EXPECT_FALSE(page.tracks[3].staleLink);

    // Equal builds: nothing is stale; no Stable release: nothing to compare with.
    const FeedHistory even = historyOf({onNightly});
    EXPECT_EQ(pageOf(project, even).tracks[0].detail, "No Stable release yet");
    EXPECT_FALSE(pageOf(project, even).tracks[2].staleLink);
    // Row numbers are one ahead of the track list because of Stable: row 2 is the second track.
    // Row 0 has no track, and neither has row 4, past the last of three.
    EXPECT_EQ(homeRowTrack(project, 2), nightly);
    EXPECT_FALSE(homeRowTrack(project, 0));
    EXPECT_FALSE(homeRowTrack(project, 4));
}

// A project read from disk may hold any channel name: the track's row keeps its order whatever it holds.
TEST(HomeScreenStateTest, ATracksDetailKeepsItsOrderWhateverItsChannelHolds) {
    // The lambda returns a copy of the text, since the page it comes from is gone once the call
    // ends.
    const auto detailWith = [](const std::string& channel) {
        Project project = screenProject();
        const Track beta = channelTrack("Beta", channel);
        project.tracks = std::vector<Track>{beta};
        const Release onBeta = live(screenRelease(project, "1.1", "11", beta));
        return pageOf(project, historyOf({live(screenRelease(project, "1.0", "10")), onBeta})).tracks.at(1).detail;
    };
    // A Hebrew name ending in a digit and a name with a right-to-left override: both can pull
    // neighbouring words out of place unless the text sets the name apart.
    for (const std::string channel : {"\u05D1\u05D8\u05D0 2", "be\u202Eta"})
        EXPECT_EQ(testing::visualOrder(detailWith(channel)),
                  testing::expectedOrder(detailWith("NAME"), "NAME", channel))
            << channel;
}
TEST(HomeScreenStateTest, AStaleLinkNamesTheFileTheTracksReleasePutOnTheHost) {
    // Released on Beta as Tally-beta-latest.zip, then a newer Stable, then Beta renamed and made a disk image: the
    // host still holds the file the Beta release uploaded.
    Project project = screenProject("Tally");
    Track beta = channelTrack();
    // Must be created before the track is renamed below, since the release takes its file name
    // from the track as it is at this point.
    const Release onBeta = live(screenRelease(project, "2.4", "11", beta));
    const Release stable = live(screenRelease(project, "2.5", "12"));
    // The channel stays the same, and the release still counts as this track's. The warning
    // therefore mixes the new track name with the old file name.
    beta.name = "Beta Testers";
    beta.format = ArchiveFormat::dmg;
    project.tracks = std::vector<Track>{beta};
    const HomePage page = pageOf(project, historyOf({stable, onBeta}));
    ASSERT_EQ(page.tracks.size(), 2u);
    EXPECT_EQ(page.tracks[1].staleLink,
              "The Beta Testers link is older than Stable: Tally-beta-latest.zip still gets 2.4. Testers who start "
              "there update to 2.5 on their own; the next Beta Testers release refreshes the link.");
}

// A release still staged is in the feed Quillmark writes but not on the host: the warning compares what Stable's users
// have with what the track's link serves.
TEST(HomeScreenStateTest, AStaleLinkComparesOnlyWhatIsLive) {
    const Track beta = channelTrack();
    Project project = screenProject();
    project.tracks = std::vector<Track>{beta};
    struct Case {
        std::string name;
        std::vector<Release> releases;
        std::optional<std::string> warning;
    };
    // The different file name shows which release the warning was written from; a name derived
    // from the track's present settings would end in .zip.
    Release betaAsDmg = live(screenRelease(project, "1.2", "2", beta));
    betaAsDmg.latestFilename = "Atlas-beta-latest.dmg";
    Release withdrawnBeta = live(screenRelease(project, "1.4", "4", beta));
    withdrawnBeta.feedStatus = FeedStatus::removed;
    // Copied from betaAsDmg, so it is uploaded and has the .dmg name, and differs just in being
    // out of the feed.
    Release withdrawnBetaAsDmg = betaAsDmg;
    withdrawnBetaAsDmg.feedStatus = FeedStatus::removed;
    Release withdrawnStable = live(screenRelease(project, "1.3", "3"));
    withdrawnStable.feedStatus = FeedStatus::removed;
    // The two sides count differently. The track's link serves its newest uploaded build, in the
    // feed or not, so a withdrawn build 4 still beats Stable's 3. Stable counts with builds that
    // are both live and in the feed, so a staged or withdrawn build 3 raises no warning against
    // Beta's build 2.
    const std::vector<Case> cases{
        {"Stable's newer build only staged",
         {live(screenRelease(project, "1.2", "2", beta)), screenRelease(project, "1.2", "3")},
         std::nullopt},
        {"Stable's newer build only staged, an older one live",
         {live(screenRelease(project, "1.1", "1")), live(screenRelease(project, "1.2", "2", beta)),
          screenRelease(project, "1.2", "3")},
         std::nullopt},
        {"Stable live above Beta, a newer Stable staged",
         {live(screenRelease(project, "1.2", "2", beta)), live(screenRelease(project, "1.3", "3")),
          screenRelease(project, "1.4", "4")},
         "The Beta link is older than Stable: Atlas-beta-latest.zip still gets 1.2. Testers who start there update to "
         "1.3 on their own; the next Beta release refreshes the link."},
        // The link serves the live Beta release's file until the staged one is uploaded.
        {"Beta's newer build only staged",
         {betaAsDmg, live(screenRelease(project, "1.3", "3")), screenRelease(project, "1.4", "4", beta)},
         "The Beta link is older than Stable: Atlas-beta-latest.dmg still gets 1.2. Testers who start there update to "
         "1.3 on their own; the next Beta release refreshes the link."},
        // Taking a release out of the feed leaves its file on the host: the link still serves it.
        {"Beta's newer build uploaded, then taken out of the feed",
         {live(screenRelease(project, "1.2", "2", beta)), live(screenRelease(project, "1.3", "3")), withdrawnBeta},
         std::nullopt},
        {"Beta's only build taken out of the feed",
         {withdrawnBetaAsDmg, live(screenRelease(project, "1.3", "3"))},
         "The Beta link is older than Stable: Atlas-beta-latest.dmg still gets 1.2. Testers who start there update to "
         "1.3 on their own; the next Beta release refreshes the link."},
        {"Stable's newer build taken out of the feed",
         {live(screenRelease(project, "1.2", "2", beta)), withdrawnStable},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Staged releases reach the page through the history alone here, so the warning has to
        // judge by each release's own status.
        const HomePage page = pageOf(project, historyOf(c.releases));
        ASSERT_EQ(page.tracks.size(), 2u);
        EXPECT_EQ(page.tracks[1].staleLink, c.warning);
    }
}

TEST(HomeScreenStateTest, AStaleLinkSaysWhereTestersGoAndTellsEqualVersionsApart) {
    struct Case {
        std::string name;
        Track track;
        std::string trackVersion;
        std::string warning;
    };
    // Stable is 2.4 in each case. Where the track's version is 2.4 as well, the version alone
    // can't tell the two apart, so the build is added: 2.4 (build 11) against 2.4 (build 12).
    const std::vector<Case> cases{
        {"channel, older version", channelTrack(), "2.3",
         "The Beta link is older than Stable: Atlas-beta-latest.zip still gets 2.3. Testers who start there update to "
         "2.4 on their own; the next Beta release refreshes the link."},
        {"channel, same version", channelTrack(), "2.4",
         "The Beta link is older than Stable: Atlas-beta-latest.zip still gets 2.4 (build 11). Testers who start "
         "there update to 2.4 (build 12) on their own; the next Beta release refreshes the link."},
        // A separate feed's builds read only that feed: its testers never reach Stable's build by themselves.
        {"separate feed, older version", separateTrack(), "2.3",
         "The Nightly link is older than Stable: Atlas-nightly-latest.zip still gets 2.3. Testers who start there "
         "stay on Nightly's own feed; the next Nightly release refreshes the link."},
        {"separate feed, same version", separateTrack(), "2.4",
         "The Nightly link is older than Stable: Atlas-nightly-latest.zip still gets 2.4 (build 11). Testers who "
         "start there stay on Nightly's own feed; the next Nightly release refreshes the link."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = screenProject();
        project.tracks = std::vector<Track>{c.track};
        // The builds are fixed at 12 for Stable and 11 for the track, so each case is stale and
        // just the wording differs.
        const FeedHistory history = historyOf(
            {live(screenRelease(project, "2.4", "12")), live(screenRelease(project, c.trackVersion, "11", c.track))});
        const HomePage page = pageOf(project, history);
        ASSERT_EQ(page.tracks.size(), 2u);
        EXPECT_EQ(page.tracks[1].staleLink, c.warning);
    }
}

TEST(HomeScreenStateTest, ALineWhoseReleasesWereAllRemovedHasNoneInItsFeed) {
    Project project = screenProject();
    const Track nightly = separateTrack();
    const Track canary = channelTrack("Canary", "canary");
    project.tracks = std::vector<Track>{nightly, canary};
    Release onNightly = live(screenRelease(project, "1.3", "13", nightly));
    onNightly.feedStatus = FeedStatus::removed;
    Release stable = live(screenRelease(project, "1.2", "12"));
    stable.feedStatus = FeedStatus::removed;
    // Both releases were uploaded and then withdrawn. Such a line must read differently from
    // Canary's, which has had no release at all: "in its feed" as against "yet".
    const HomePage page = pageOf(project, historyOf({onNightly, stable}));
    ASSERT_EQ(page.tracks.size(), 3u);
    EXPECT_EQ(page.tracks[0].detail, "No Stable release in its feed");
    EXPECT_EQ(page.tracks[1].detail, "No Nightly release in its feed");
    EXPECT_EQ(page.tracks[2].detail, "No Canary release yet");
    EXPECT_EQ(page.releases[0].status, "Removed"); // still in the history
}

TEST(HomeScreenStateTest, NoticesReleasesAndTheFooter) {
    Project project = screenProject();
    // Uploaded first and then withdrawn, so the list below must show Removed and not Live.
    Release removed = live(screenRelease(project, "1.3", "13"));
    removed.feedStatus = FeedStatus::removed;
    ImportedItem dated = importedItem("9", "0.9");
    dated.pubDate = screenTime("2024-01-02T00:00:00.000Z");
    const FeedHistory history =
        historyOf({screenRelease(project, "1.4", "14", channelTrack()), removed,
                   live(screenRelease(project, "1.2", "12")), screenRelease(project, "1.1", "11")},
                  {dated});
    HomeInputs inputs;
    inputs.project = project;
    inputs.history = &history;
    // Each pair holds a feed and the name of its track; the main feed has no name and gets the
    // general wording. The number in each notice is the position of its feed in this list.
    inputs.feedsNeedingUpdate = {{FeedKey{project.id, std::nullopt}, std::nullopt},
                                 {FeedKey{project.id, "https://example.com/n/appcast.xml"}, "Nightly"}};
    inputs.simulateApple = true;
    inputs.now = screenTime("2025-06-04T10:00:00.000Z");
    HomePage page = homePage(inputs, english);

    EXPECT_EQ(page.notices,
              (std::vector<HomeNotice>{
                  {0, "You changed notes or the feed. Stage a fresh appcast.xml to upload.", "Update Feed\u2026"},
                  {1, "You changed Nightly's notes or feed. Stage a fresh appcast.xml for its own feed.",
                   "Update Nightly Feed\u2026"}}));
    // The history has five entries, and the rows are its four releases, newest build first; the
    // imported build 9 isn't among them. A release on the main feed has no track name.
    EXPECT_EQ(page.releases,
              (std::vector<HomeReleaseRow>{{"1.4", "Beta", "Jun 1, 2025", "Not uploaded", Tone::orange},
                                           {"1.3", std::nullopt, "Jun 1, 2025", "Removed", Tone::secondary},
                                           {"1.2", std::nullopt, "Jun 1, 2025", "Live", Tone::green},
                                           {"1.1", std::nullopt, "Jun 1, 2025", "Not uploaded", Tone::orange}}));
    // The project has no check time yet, so the releases' own date counts: June 1 at 10:00 is
    // three days before the fixed time.
    EXPECT_EQ(page.footer, "Signing, notarization, and Sparkle all checked 3 days ago");
    EXPECT_TRUE(page.footerSimulated);

    // An hour before the fixed time and later than the releases, so now the setup check is the
    // latest one.
    project.lastCheckedAt = screenTime("2025-06-04T09:00:00.000Z");
    // The inputs keep their own project, so a change to the local one has no effect until it is
    // assigned again.
    inputs.project = project;
    EXPECT_EQ(homePage(inputs, english).footer, "Signing, notarization, and Sparkle all checked 1 hour ago");
    // The setup check long ago, releases since: each release's preflight checked the same things, the latest counts
    // (whichever build it is).
    project.lastCheckedAt = screenTime("2025-05-01T09:00:00.000Z");
    inputs.project = project;
    // A changed copy, so the original history keeps its dates. The last release in the list now
    // completes at 09:50, ten minutes before the fixed time, and outweighs the check from May.
    FeedHistory released = history;
    released.releases.back().completedAt = screenTime("2025-06-04T09:50:00.000Z");
    inputs.history = &released;
    EXPECT_EQ(homePage(inputs, english).footer, "Signing, notarization, and Sparkle all checked 10 minutes ago");
    inputs.history = &history;
    // With no releases of its own, the page lists the imported items. The one without a date gets
    // an empty text here, and the one without a version shows its build.
    const FeedHistory onlyImported = historyOf({}, {dated, importedItem("8", std::nullopt)});
    const HomePage imported = pageOf(screenProject(), onlyImported);
    EXPECT_EQ(imported.releases, (std::vector<HomeReleaseRow>{{"0.9", std::nullopt, "Jan 2, 2024", "Live", Tone::green},
                                                              {"8", std::nullopt, "", "Live", Tone::green}}));
    // Imported items say nothing about when signing was last checked, so the footer names no time.
    EXPECT_EQ(imported.footer, "Signing, notarization, and Sparkle are checked each time you release");
}

TEST(HomeScreenStateTest, TheRenderKeyTellsEveryPartApart) {
    Problem problem;
    problem.title = "A|B";
    const Project project = screenProject();
    const Release release = screenRelease(project, "1.0", "10");
    const FeedKey main{project.id, std::nullopt};
    // The first key is the base and each later one changes a single argument. For the sixth
    // argument, unset, true and false must give three different keys.
    const std::vector<std::string> keys{
        homeRenderKey(1, 1, std::nullopt, {}, {}, std::nullopt, 0),
        homeRenderKey(2, 1, std::nullopt, {}, {}, std::nullopt, 0),
        homeRenderKey(1, 2, std::nullopt, {}, {}, std::nullopt, 0),
        homeRenderKey(1, 1, problem, {}, {}, std::nullopt, 0),
        homeRenderKey(1, 1, std::nullopt, {release}, {}, std::nullopt, 0),
        homeRenderKey(1, 1, std::nullopt, {}, {main}, std::nullopt, 0),
        homeRenderKey(1, 1, std::nullopt, {}, {}, true, 0),
        homeRenderKey(1, 1, std::nullopt, {}, {}, false, 0),
        homeRenderKey(1, 1, std::nullopt, {}, {}, std::nullopt, 1),
    };
    // A set drops duplicates, so its size equals the number of keys just when no two are the same.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    // Equal inputs must give an equal key, or it could not show that nothing has changed.
    EXPECT_EQ(homeRenderKey(1, 1, problem, {release}, {main}, true, 3),
              homeRenderKey(1, 1, problem, {release}, {main}, true, 3));

    // The checks below depend on their order, since the counter remembers what it saw last.
    ChangeCount<FeedHistory> count;
    const FeedHistory history = historyOf({release});
    EXPECT_EQ(count.see(history), 1u);
    // A separately built but equal history doesn't raise the count: values are compared, not
    // addresses.
    EXPECT_EQ(count.see(historyOf({release})), 1u);
    EXPECT_EQ(count.see(historyOf({})), 2u);
    // Going back to the first history counts as a change again, because the comparison is with the
    // last value seen and not with earlier ones.
    EXPECT_EQ(count.see(history), 3u);
}

} // namespace
} // namespace qm::screens

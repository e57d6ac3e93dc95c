/*
 * Checks what the upload screen says for a release or a staged feed, from the steps before the
 * upload to the card shown once it is live. uploadPage builds the steps, with file cards for
 * uploads by hand and a host panel when the project has R2 or FTP settings; hostPanel then turns
 * the progress of such an upload into rows and a foot. liveCard, copyLinksText and uploadCheckKey
 * work from the same UploadContent. Much of the wording depends on two separate facts about a
 * release: whether it is on the host, and whether it is still in the feed.
 */
#include "Quillmark/ReleaseScreens/UploadScreenState.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::screens {
namespace {

using testing::channelTrack;
using testing::historyOf;
using testing::importedItem;
using testing::liveRelease;
using testing::screenProject;
using testing::screenRelease;
using testing::separateTrack;
using Body = UploadStep::Body;
using Foot = HostPanel::Foot;
using FileStatus = HostUploadState::FileStatus;

// The second field is the bucket's name, which the upload step's caption repeats.
R2UploadSettings bucket() {
    return {"0123456789abcdef0123456789abcdef", "atlas-files", "KEY", false};
}

// Server and port end up in the step's title as ftp.example.com:2121, while the security setting
// decides whether the caption says FTPS or plain FTP.
FTPUploadSettings ftpServer(FTPUploadSettings::Security security) {
    FTPUploadSettings ftp;
    ftp.server = "ftp.example.com";
    ftp.port = 2121;
    ftp.security = security;
    ftp.user = "me";
    return ftp;
}

const std::string folder = "/releases/Atlas/Atlas 1.1 (11)/";

// With no host settings the user moves the files, so the page has to spell out which file goes up
// when.
TEST(UploadScreenStateTest, ByHandTheStepsNameEachFileInOrder) {
    Project project = screenProject();
    const Release first = screenRelease(project, "1.0", "10");
    const Release stagedFirst = first;
    // The history holds nothing but the release being uploaded, so there is no earlier place to
    // refer to and the neutral folder text is used.
    auto page = uploadPage(project, historyOf({first}), UploadContent::release(first.id), first);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "Put Atlas 1.0 on your host");
    EXPECT_EQ(page->folderPrefix, "Your upload folder: ");
    EXPECT_EQ(page->folderAddress, "https://example.com/atlas/");
    EXPECT_FALSE(page->trackPill);
    // The feed comes after the archives because it points at them. Paths join the release's staged
    // folder with its file names, and the size comes from the record's 12,300,000 bytes.
    const std::vector<UploadStep> steps{
        {1,
         "Upload the app",
         Body::fileCards,
         {{"/releases/Atlas/Atlas 1.0 (10)/Atlas-1.0.zip", "12.3 MB \u00B7 drag me"},
          {"/releases/Atlas/Atlas 1.0 (10)/Atlas-latest.zip", "For your website's download link"}},
         std::nullopt},
        {2,
         "Then upload the feed",
         Body::fileCards,
         {{"/releases/Atlas/Atlas 1.0 (10)/appcast.xml", "Tells Atlas there's an update"}},
         "Last, so nobody is pointed at a file that isn't there yet."},
        {3, "Check it's live", Body::checkPanel, {}, std::nullopt},
    };
    // Comparing the whole list also catches an extra step, a changed number or a stray caption.
    EXPECT_EQ(page->steps, steps);

    // An app that released before, or whose live feed was imported, uploads to the same place as last time.
    const Release second = screenRelease(project, "1.1", "11");
    // The release being uploaded doesn't count as an earlier one; it takes the other release, 1.0,
    // to bring this text.
    EXPECT_EQ(uploadPage(project, historyOf({first, second}), UploadContent::release(second.id), second)->folderPrefix,
              "Same place as last time: ");
    // An imported item is enough: the app has a feed on the host even though no earlier release is
    // recorded here.
    EXPECT_EQ(
        uploadPage(project, historyOf({second}, {importedItem("9", "0.9")}), UploadContent::release(second.id), second)
            ->folderPrefix,
        "Same place as last time: ");
}

// A channel shares the feed and the folder with Stable, so the captions have to say what stays
// unchanged for everyone else.
TEST(UploadScreenStateTest, TrackReleasesSayWhereStableStands) {
    const Track beta = channelTrack();
    const Track nightly = separateTrack();
    Project project = screenProject();
    project.tracks = std::vector<Track>{beta, nightly};
    // Stable is live and the Beta release staged, the usual position when a track release is about
    // to go up.
    const Release stable = liveRelease(screenRelease(project, "1.0", "10"));
    const Release onBeta = screenRelease(project, "1.1", "11", beta);

    const auto page = uploadPage(project, historyOf({stable, onBeta}), UploadContent::release(onBeta.id), onBeta);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->trackPill, "Beta");
    EXPECT_EQ(page->folderPrefix, "Same place as Stable: ");
    // The checks below index into the steps, so a wrong count has to end the test here.
    ASSERT_EQ(page->steps.size(), 3u);
    // The second file is the track's own latest copy. It has a separate name, which is why the
    // website's Atlas-latest.zip can stay as it is.
    EXPECT_EQ(page->steps[0].files[1].caption, "Link for testers: always the newest Beta");
    EXPECT_EQ(page->steps[0].caption, "Your website's Atlas-latest.zip stays on Stable 1.0.");
    EXPECT_EQ(page->steps[1].files[0].caption, "The same feed, with 1.1 added");
    EXPECT_EQ(page->steps[1].caption, "Last. 1.1 is in the \u201Cbeta\u201D channel: testers who opted in get it, and "
                                      "everyone else still sees 1.0.");

    // Without a Stable release yet.
    const auto first = uploadPage(project, historyOf({onBeta}), UploadContent::release(onBeta.id), onBeta);
    // With no Stable version to name, both captions leave the number out.
    EXPECT_EQ(first->steps[0].caption, "Your website's Atlas-latest.zip stays on Stable.");
    EXPECT_EQ(first->steps[1].caption, "Last. 1.1 is in the \u201Cbeta\u201D channel: testers who opted in get it, "
                                       "and everyone else still sees the Stable release.");

    // A newer Stable release still staged isn't on the host: the website's file and everyone else stay on 1.0.
    const Release stagedStable = screenRelease(project, "1.2", "12");
    const Release laterBeta = screenRelease(project, "1.3", "13", beta);
    const auto behind = uploadPage(project, historyOf({stable, stagedStable, laterBeta}),
                                   UploadContent::release(laterBeta.id), laterBeta);
    EXPECT_EQ(behind->steps[0].caption, "Your website's Atlas-latest.zip stays on Stable 1.0.");
    EXPECT_EQ(behind->steps[1].caption, "Last. 1.3 is in the \u201Cbeta\u201D channel: testers who opted in get it, "
                                        "and everyone else still sees 1.0.");

    // Stable 1.2 taken out of the feed after it went up: everyone else is back on 1.0, but the website's file still
    // holds 1.2 until the next Stable upload replaces it.
    Release withdrawnStable = liveRelease(screenRelease(project, "1.2", "12"));
    // The upload status stays live while the feed status changes. That split is the point: the
    // file on the host follows the first, and what people are offered needs both.
    withdrawnStable.feedStatus = FeedStatus::removed;
    const auto withdrawn = uploadPage(project, historyOf({stable, withdrawnStable, laterBeta}),
                                      UploadContent::release(laterBeta.id), laterBeta);
    // The two captions name different versions here: the website's file holds 1.2, while the feed
    // is back to offering 1.0.
    EXPECT_EQ(withdrawn->steps[0].caption, "Your website's Atlas-latest.zip stays on Stable 1.2.");
    EXPECT_EQ(withdrawn->steps[1].caption, "Last. 1.3 is in the \u201Cbeta\u201D channel: testers who opted in get "
                                           "it, and everyone else still sees 1.0.");

    // A separate feed has its own folder.
    const Release onNightly = screenRelease(project, "1.2", "12", nightly);
    // Nothing is shared with Stable here, so the folder text names the track and the feed caption
    // is the one an ordinary first release gets.
    const auto own =
        uploadPage(project, historyOf({stable, onNightly}), UploadContent::release(onNightly.id), onNightly);
    EXPECT_EQ(own->folderPrefix, "Nightly's own folder: ");
    EXPECT_EQ(own->folderAddress, "https://example.com/atlas/nightly/");
    EXPECT_EQ(own->steps[1].files[0].caption, "Tells Atlas there's an update");
}

// The website's file is the one Stable's newest live release put on the host, else the one a Stable release of the
// app would make; never the track's own name with its part taken out, which keeps the track's format.
TEST(UploadScreenStateTest, ATrackReleaseNamesStablesOwnLatestFile) {
    // Track format and app format are set apart, so a caption built from the wrong one shows the
    // wrong extension.
    struct Case {
        std::string name;
        std::string app;
        std::string track;
        ArchiveFormat trackFormat;
        ArchiveFormat appFormat;
        std::optional<std::string> stableRecorded; ///< the latest copy a live Stable release recorded; none: no release
        std::string caption;
    };
    // A recorded name wins even if it no longer fits the app, as with Globe-latest.zip. Without
    // one the name is made from the app: "My beta latest" gets hyphens for its spaces and then the
    // suffix, giving My-beta-latest-latest.zip. Cutting "beta" or "latest" out of a track's file
    // name would damage exactly that one.
    const std::vector<Case> cases{
        {"Beta in dmg, Stable released in zip", "Atlas", "Beta", ArchiveFormat::dmg, ArchiveFormat::zip,
         "Atlas-latest.zip", "Your website's Atlas-latest.zip stays on Stable 1.0."},
        {"Beta in zip, Stable released in dmg", "Atlas", "Beta", ArchiveFormat::zip, ArchiveFormat::dmg,
         "Atlas-latest.dmg", "Your website's Atlas-latest.dmg stays on Stable 1.0."},
        {"Beta in dmg, no Stable release of a zip app", "Atlas", "Beta", ArchiveFormat::dmg, ArchiveFormat::zip,
         std::nullopt, "Your website's Atlas-latest.zip stays on Stable."},
        {"Beta in zip, no Stable release of a dmg app", "Atlas", "Beta", ArchiveFormat::zip, ArchiveFormat::dmg,
         std::nullopt, "Your website's Atlas-latest.dmg stays on Stable."},
        // The host keeps what Stable's release put there, though the app moved to disk images or was renamed since.
        {"Stable released in zip, the app now in dmg", "Atlas", "Beta", ArchiveFormat::dmg, ArchiveFormat::dmg,
         "Atlas-latest.zip", "Your website's Atlas-latest.zip stays on Stable 1.0."},
        {"Stable released under the app's old name", "Atlas", "Beta", ArchiveFormat::zip, ArchiveFormat::zip,
         "Globe-latest.zip", "Your website's Globe-latest.zip stays on Stable 1.0."},
        // The app's own name may hold the track's letters; a track's name may make no file name at all.
        {"an app named like the track's file", "My beta latest", "Beta", ArchiveFormat::zip, ArchiveFormat::zip,
         std::nullopt, "Your website's My-beta-latest-latest.zip stays on Stable."},
        {"a track without letters a file name can carry", "Tally", "\u062A\u062C\u0631\u064A\u0628\u064A",
         ArchiveFormat::dmg, ArchiveFormat::zip, std::nullopt, "Your website's Tally-latest.zip stays on Stable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = screenProject(c.app);
        project.format = c.appFormat;
        Track track = channelTrack(c.track);
        track.format = c.trackFormat;
        project.tracks = std::vector<Track>{track};
        Release onTrack = screenRelease(project, "1.1", "11", track);
        // The fixture names the latest copy as a zip, so it is set again in the track's format;
        // otherwise the dmg rows would test nothing.
        onTrack.latestFilename = ReleaseNaming::latestFilename(c.app, c.trackFormat, track);
        std::vector<Release> releases{onTrack};
        if (c.stableRecorded) {
            Release stable = liveRelease(screenRelease(project, "1.0", "10"));
            // Overrides the fixture's name in the same way, with the name the row says was left on
            // the host.
            stable.latestFilename = *c.stableRecorded;
            // The order of adding doesn't matter, because historyOf sorts by build.
            releases.push_back(stable);
        }
        const auto page =
            uploadPage(project, historyOf(std::move(releases)), UploadContent::release(onTrack.id), onTrack);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->steps[0].caption, c.caption);
    }
}

// With a host configured, one step takes the place of the separate file steps, and its caption has
// to tell how files are put there.
TEST(UploadScreenStateTest, AnAppWithAHostUploadsItselfAndSaysHow) {
    struct Case {
        std::string name;
        // When both hosts are set, R2 is used and the FTP settings leave no trace in the text.
        std::optional<R2UploadSettings> r2;
        std::optional<FTPUploadSettings> ftp;
        std::string title;
        std::string caption;
    };
    // The FTP captions mention temporary names and the R2 ones don't. All of them promise that the
    // archive goes before the feed and that a release's archive is never replaced.
    const std::vector<Case> cases{
        {"R2", bucket(), std::nullopt, "Upload to Cloudflare",
         "To atlas-files on Cloudflare R2. The archive first, the feed last. Nothing on your bucket is deleted, and "
         "a release's archive is never replaced."},
        {"R2 wins over FTP", bucket(), ftpServer(FTPUploadSettings::Security::tls), "Upload to Cloudflare",
         "To atlas-files on Cloudflare R2. The archive first, the feed last. Nothing on your bucket is deleted, and "
         "a release's archive is never replaced."},
        {"FTPS", std::nullopt, ftpServer(FTPUploadSettings::Security::tls), "Upload to ftp.example.com:2121",
         "By FTPS. The archive first, the feed last. Each file goes up under a temporary name, then takes its place, "
         "and a release's archive is never replaced."},
        {"plain FTP", std::nullopt, ftpServer(FTPUploadSettings::Security::none), "Upload to ftp.example.com:2121",
         "By plain FTP. The archive first, the feed last. Each file goes up under a temporary name, then takes its "
         "place, and a release's archive is never replaced."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = screenProject();
        project.r2 = c.r2;
        project.ftp = c.ftp;
        const Release release = screenRelease(project, "1.0", "10");
        const auto page = uploadPage(project, historyOf({release}), UploadContent::release(release.id), release);
        ASSERT_TRUE(page);
        // The file list of the first step is empty because the host panel shows the files itself,
        // from names given to hostPanel.
        EXPECT_EQ(page->steps, (std::vector<UploadStep>{{1, c.title, Body::hostPanel, {}, c.caption},
                                                        {2, "Check it's live", Body::checkPanel, {}, std::nullopt}}));
    }
}

// After a change to the feed alone, there are no archives to upload and no release to name.
TEST(UploadScreenStateTest, AStagedFeedGoesUpAlone) {
    Project project = screenProject();
    // In order: folder, path of the feed file, newest release's id, separate feed's address and
    // track name. The last three are empty, which makes this the main feed.
    StagedFeed feed{"/releases/Atlas/appcast feed update", "/releases/Atlas/appcast feed update/appcast.xml",
                    std::nullopt, std::nullopt, std::nullopt};
    // An empty history and no release are enough here: everything on the page comes from the
    // project and the feed.
    auto page = uploadPage(project, {}, UploadContent::stagedFeed(feed), std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "Put Atlas's updated feed on your host");
    EXPECT_EQ(page->folderPrefix, "Your upload folder: ");
    EXPECT_EQ(page->steps, (std::vector<UploadStep>{{1,
                                                     "Upload the feed",
                                                     Body::fileCards,
                                                     {{feed.appcast, "Replaces the appcast.xml on your host"}},
                                                     "The app files are already there; only the feed changed."},
                                                    {2, "Check it's live", Body::checkPanel, {}, std::nullopt}}));

    // The same feed, now as a track's. The project is given no tracks, so the pill and folder text
    // must come from the feed itself.
    feed.trackName = "Nightly";
    feed.separateFeedURL = "https://example.com/atlas/nightly/appcast.xml";
    project.r2 = bucket();
    page = uploadPage(project, {}, UploadContent::stagedFeed(feed), std::nullopt);
    EXPECT_EQ(page->title, "Put Atlas's updated Nightly feed on your host");
    EXPECT_EQ(page->folderPrefix, "Nightly's own folder: ");
    // The folder is the feed's address without its file name, not the project's upload folder.
    EXPECT_EQ(page->folderAddress, "https://example.com/atlas/nightly/");
    EXPECT_EQ(page->trackPill, "Nightly");
    // The sentence about the archive going first is left out, since only the feed goes up.
    EXPECT_EQ(page->steps[0].caption, "To atlas-files on Cloudflare R2. Nothing on your bucket is deleted, and a "
                                      "release's archive is never replaced.");
}

// Both functions return nothing instead of a page or links with gaps in them.
TEST(UploadScreenStateTest, NoLocationOrNoReleaseLeavesThePageEmpty) {
    Project project = screenProject();
    const Release release = screenRelease(project, "1.0", "10");
    // A release id without its record can't fill a page.
    EXPECT_FALSE(uploadPage(project, {}, UploadContent::release(release.id), std::nullopt));
    // Without an upload folder no address can be built, so the page and the links are both
    // missing.
    project.uploadFolder.reset();
    EXPECT_FALSE(uploadPage(project, historyOf({release}), UploadContent::release(release.id), release));
    EXPECT_FALSE(copyLinksText(project, UploadContent::release(release.id), release));
}

// The upload's state is built step by step, with copies taken along the way, so each later state
// inherits what the earlier one had reached.
TEST(UploadScreenStateTest, TheHostPanelFollowsTheUpload) {
    // The rows keep this order, and the feed comes last as in the upload.
    const std::vector<std::string> names{"Atlas-1.0.zip", "Atlas-latest.zip", "appcast.xml"};
    // One file is done, one is at 13 percent, and the feed keeps its starting status, which reads
    // "Waiting".
    HostUploadState running = HostUploadState::starting(names);
    running.status["Atlas-1.0.zip"] = FileStatus::uploaded();
    running.status["Atlas-latest.zip"] = FileStatus::uploading(13);
    // Copied while a file is still at 13 percent: a stop leaves that status behind, and the panel
    // has to reword it.
    HostUploadState failed = running;
    failed.problem = Problem{};
    failed.problem->title = "The upload to Cloudflare didn't finish";
    // All of a small file handed to the socket, then the server stopped: it still didn't arrive.
    HostUploadState failedWhole = failed;
    // At 100 percent the row must still read "Didn't arrive", because sent bytes are no proof that
    // the server kept them.
    failedWhole.status["Atlas-latest.zip"] = FileStatus::uploading(100);
    HostUploadState finished = running;
    // A file found on the host counts as done, so the upload can finish without sending it.
    finished.status["Atlas-latest.zip"] = FileStatus::alreadyThere();
    finished.status["appcast.xml"] = FileStatus::uploaded();
    finished.finished = true;

    struct Case {
        std::string name;
        // Empty before the first upload, when the panel offers the button.
        std::optional<HostUploadState> upload;
        bool checking; ///< the live check under the same key runs
        std::vector<std::string> captions;
        Foot foot;
        std::string footText;
    };
    // A problem changes the rows as well as the foot: the file on its way reads "Didn't arrive",
    // and the one not yet started goes from "Waiting" to no caption. A finished upload has a foot
    // line only while its check runs.
    const std::vector<Case> cases{
        {"no upload yet", std::nullopt, false, {"", "", ""}, Foot::uploadButton, "Upload to Cloudflare"},
        {"queued behind another",
         HostUploadState::queuedBehindAnother(names),
         false,
         {"Waiting", "Waiting", "Waiting"},
         Foot::queued,
         "Waiting for another upload of Atlas to finish."},
        {"running", running, false, {"Uploaded", "13%", "Waiting"}, Foot::nothing, ""},
        {"stopped with a problem", failed, false, {"Uploaded", "Didn't arrive", ""}, Foot::problem, ""},
        {"stopped with every byte sent", failedWhole, false, {"Uploaded", "Didn't arrive", ""}, Foot::problem, ""},
        {"finished, its check running",
         finished,
         true,
         {"Uploaded", "Already there", "Uploaded"},
         Foot::checking,
         "Uploaded. Checking it's live\u2026"},
        // The check ended (live, a problem, or Done took it away): the line no longer says what is happening.
        {"finished, its check over", finished, false, {"Uploaded", "Already there", "Uploaded"}, Foot::nothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names are passed beside the upload because the rows must appear before any upload
        // exists.
        const HostPanel panel = hostPanel(c.upload, names, "Cloudflare", "Atlas", c.checking);
        ASSERT_EQ(panel.rows.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(panel.rows[i].name, names[i]);
            EXPECT_EQ(panel.rows[i].caption, c.captions[i]);
            if (c.upload && c.upload->problem) { // no bar: a stopped upload has no file on its way
                EXPECT_NE(panel.rows[i].status.kind, FileStatus::Kind::uploading);
            }
        }
        // Archives and the feed get different symbols.
        EXPECT_EQ(panel.rows[0].symbol, "doc.zipper");
        EXPECT_EQ(panel.rows[2].symbol, "doc.text");
        EXPECT_EQ(panel.foot, c.foot);
        EXPECT_EQ(panel.footText, c.footText);
        // The problem is handed over exactly when the foot is there to show it.
        EXPECT_EQ(panel.problem.has_value(), c.foot == Foot::problem);
    }
}

// The live card says who gets what is live: everyone for a Stable item, a track's testers for a track's item, and
// nobody for a feed left without an item.
TEST(UploadScreenStateTest, TheLiveCardSaysWhoGetsTheUpdate) {
    const Track beta = channelTrack();
    const Track nightly = separateTrack();
    Project project = screenProject();
    project.tracks = std::vector<Track>{beta, nightly};
    const Release stable = liveRelease(screenRelease(project, "2.4", "24"));
    const Release onBeta = liveRelease(screenRelease(project, "2.5", "25", beta));
    // Not const like its neighbours, though the removed variant below is made from a copy.
    Release onNightly = liveRelease(screenRelease(project, "2.6-n", "26", nightly));
    const Release stagedStable = screenRelease(project, "2.7", "27");
    // The newest id names the Beta release in every row using this feed, even where the history
    // lacks it. The card must go by the history: without that release it says 2.4, and with an
    // empty history it says nobody is offered anything.
    const StagedFeed mainFeed{"/f", "/f/appcast.xml", onBeta.id, std::nullopt, std::nullopt};
    // The separate feed's address is what confines the card to Nightly's releases.
    const StagedFeed nightlyFeed{"/n", "/n/appcast.xml", onNightly.id, onNightly.separateFeedURL, "Nightly"};
    const std::string everyone = "All the files check out. People get the update the next time Atlas looks for one.";
    const std::string betaTesters =
        "All the files check out. Beta testers get the update the next time Atlas looks for one.";
    const std::string nobody = "All the files check out. The feed lists no release, so nobody is offered an update.";
    struct Case {
        const char* name;
        FeedHistory history;
        UploadContent content;
        std::optional<Release> release;
        LiveCard card;
    };
    // Still on the host but out of the feed, so Nightly's feed has nothing left to offer.
    Release removed = onNightly;
    removed.feedStatus = FeedStatus::removed;
    // The top live item of the feed decides both texts: with builds 24 and 25 it is Beta's 2.5,
    // and without 25 it is Stable's 2.4. The staged build 27 is ignored. When Nightly's feed is
    // empty, the live Stable release must not fill in for it, because it belongs to another feed.
    const std::vector<Case> cases{
        {"a Stable release",
         historyOf({stable, onBeta}),
         UploadContent::release(stable.id),
         stable,
         {"Atlas 2.4 is live", everyone}},
        {"a channel release",
         historyOf({stable, onBeta}),
         UploadContent::release(onBeta.id),
         onBeta,
         {"Atlas 2.5 is live", betaTesters}},
        {"a separate feed's release",
         historyOf({stable, onNightly}),
         UploadContent::release(onNightly.id),
         onNightly,
         {"Atlas 2.6-n is live", "All the files check out. Nightly testers get the update the next time Atlas looks "
                                 "for one."}},
        {"the main feed with a channel item on top",
         historyOf({stable, onBeta}),
         UploadContent::stagedFeed(mainFeed),
         std::nullopt,
         {"Atlas 2.5 is live", betaTesters}},
        {"the main feed with Stable on top",
         historyOf({stable}),
         UploadContent::stagedFeed(mainFeed),
         std::nullopt,
         {"Atlas 2.4 is live", everyone}},
        // The staged feed lists only what is live: a newer release still staged is neither in it nor live.
        {"the main feed below a Stable release still staged",
         historyOf({stable, stagedStable}),
         UploadContent::stagedFeed(mainFeed),
         std::nullopt,
         {"Atlas 2.4 is live", everyone}},
        {"a separate feed left empty",
         historyOf({stable, removed}),
         UploadContent::stagedFeed(nightlyFeed),
         std::nullopt,
         {"Atlas's Nightly feed is live", nobody}},
        {"the main feed left empty",
         historyOf({}),
         UploadContent::stagedFeed(mainFeed),
         std::nullopt,
         {"Atlas's feed is live", nobody}},
        {"a release gone from an empty history",
         historyOf({}),
         UploadContent::release(Uuid::random()),
         std::nullopt,
         {"Atlas's feed is live", nobody}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveCard card = liveCard("Atlas", c.history, c.content, c.release);
        // Title and detail are compared apart, so a failure shows which of the two texts is wrong.
        EXPECT_EQ(card.title, c.card.title);
        EXPECT_EQ(card.detail, c.card.detail);
    }
}

// Links, check keys and card titles have to agree on which feed and which release a content stands
// for.
TEST(UploadScreenStateTest, KeysLinksAndTheLiveVersion) {
    Project project = screenProject();
    const Track nightly = separateTrack();
    project.tracks = std::vector<Track>{nightly};
    const Release stable = liveRelease(screenRelease(project, "1.0", "10"));
    const Release onNightly = liveRelease(screenRelease(project, "1.1-n", "11", nightly));
    // Build 12 is the highest but staged, so it would surface as 1.2 in any card that forgot to
    // look for live releases.
    const FeedHistory history = historyOf({stable, onNightly, screenRelease(project, "1.2", "12")});

    // One address per line, in upload order: archive, latest copy, feed.
    EXPECT_EQ(copyLinksText(project, UploadContent::release(stable.id), stable),
              "https://example.com/atlas/Atlas-1.0.zip\nhttps://example.com/atlas/Atlas-latest.zip\n"
              "https://example.com/atlas/appcast.xml");
    // A separate feed moves all three addresses into its own folder, though the record's archive
    // address was made for the main one.
    EXPECT_EQ(copyLinksText(project, UploadContent::release(onNightly.id), onNightly),
              "https://example.com/atlas/nightly/Atlas-1.1-n.zip\nhttps://example.com/atlas/nightly/"
              "Atlas-nightly-latest.zip\nhttps://example.com/atlas/nightly/appcast.xml");
    // A release no longer in the history leaves only the app's own feed.
    EXPECT_EQ(copyLinksText(project, UploadContent::release(Uuid::random()), std::nullopt),
              "https://example.com/atlas/appcast.xml");
    const StagedFeed feed{"/f", "/f/appcast.xml", onNightly.id, onNightly.separateFeedURL, "Nightly"};
    EXPECT_EQ(copyLinksText(project, UploadContent::stagedFeed(feed), std::nullopt),
              "https://example.com/atlas/nightly/appcast.xml");

    // A release's check runs under its own id, and a feed's under the id of its newest release.
    // The same release is therefore found again whether its page shows the release or the feed.
    EXPECT_EQ(uploadCheckKey(project.id, UploadContent::release(stable.id)), stable.id);
    EXPECT_EQ(uploadCheckKey(project.id, UploadContent::stagedFeed(feed)), onNightly.id);
    StagedFeed empty = feed;
    empty.newestReleaseID.reset();
    // A feed with no newest release still needs a key, so the project's id is used.
    EXPECT_EQ(uploadCheckKey(project.id, UploadContent::stagedFeed(empty)), project.id);

    EXPECT_EQ(liveCard("Atlas", history, UploadContent::release(stable.id), stable).title, "Atlas 1.0 is live");
    // Nightly's feed names its own live release, not Stable's.
    EXPECT_EQ(liveCard("Atlas", history, UploadContent::stagedFeed(feed), std::nullopt).title, "Atlas 1.1-n is live");
    // An unknown release falls back to the main feed's newest live item. That is 1.0: 1.1-n is in
    // another feed and 1.2 is still staged.
    EXPECT_EQ(liveCard("Atlas", history, UploadContent::release(Uuid::random()), std::nullopt).title,
              "Atlas 1.0 is live");
    // The wording follows the number of files: several for a release, a single one for a feed.
    EXPECT_EQ(checkButtonTitle(UploadContent::release(stable.id)), "I've Uploaded Them. Check.");
    EXPECT_EQ(checkButtonTitle(UploadContent::stagedFeed(feed)), "I've Uploaded It. Check.");
    // A feed upload expects just the feed file, and no release record is needed to know that.
    EXPECT_EQ(expectedUploadFiles(UploadContent::stagedFeed(feed), std::nullopt, std::nullopt),
              (std::vector<std::string>{"appcast.xml"}));
}

} // namespace
} // namespace qm::screens

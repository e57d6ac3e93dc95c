// The sheet's GUI-free half: drafts filled once from the stored app, the tab titles, the connection result that
// speaks only for what it checked, the banner, the bottom bar and the hosting guide's refusal.
#include "AppSettingsFixtures.hpp"

#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"

#include <gtest/gtest.h>

namespace qm::appsettings {
namespace {

// Only the port varies between tests: 2121 loads as "ftp.example.com:2121", while nullopt leaves
// the bare server name. The archive and feed folders are filled but no other folder is, so a test
// can see that the unset one loads as an empty string.
FTPUploadSettings ftpSettings(std::optional<int> port) {
    FTPUploadSettings ftp;
    ftp.server = "ftp.example.com";
    ftp.port = port;
    ftp.user = "deploy";
    ftp.archiveFolder = "public_html/notes";
    ftp.feedFolder = "public_html";
    ftp.automatic = false;
    return ftp;
}

// One project is reloaded as its hosts are taken away: R2 with FTP, FTP alone, then neither. Each
// loadedDrafts call starts from new drafts, so no field survives from the load before.
TEST(AppSettingsDraftsTest, LoadFillsTheUploadDraftsFromOneHostAndNeverTheSecrets) {
    auto project = testing::storedApp();
    // The closing false is what uploadAutomatically must pick up. A project with no host loads
    // true, so false can only have come from the stored host.
    project.r2 = R2UploadSettings{testing::sampleAccountID, "notes", testing::sampleKeyID, false};
    project.ftp = ftpSettings(2121);
    auto drafts = testing::loadedDrafts(project);
    EXPECT_EQ(drafts.uploadChoice, UploadChoice::cloudflare) << "R2 wins over FTP";
    EXPECT_EQ(drafts.r2Bucket, "notes");
    EXPECT_FALSE(drafts.uploadAutomatically);
    // The project still holds FTP settings here, yet their drafts stay empty: the host that wins
    // is the only one loaded.
    EXPECT_EQ(drafts.ftpServer, "");
    EXPECT_EQ(drafts.ftpUser, "");
    EXPECT_EQ(drafts.ftpSecurity, FTPUploadSettings::Security::tls);
    EXPECT_EQ(drafts.r2Secret, "");

    // Dropping R2 alone uncovers the FTP settings stored above, which now decide the upload
    // choice.
    project.r2.reset();
    drafts = testing::loadedDrafts(project);
    EXPECT_EQ(drafts.uploadChoice, UploadChoice::ftp);
    EXPECT_EQ(drafts.ftpServer, "ftp.example.com:2121");
    EXPECT_EQ(drafts.ftpArchiveFolder, "public_html/notes");
    EXPECT_EQ(drafts.ftpLatestFolder, "");
    EXPECT_EQ(drafts.ftpFeedFolder, "public_html");
    EXPECT_EQ(drafts.ftpPassword, "");

    project.ftp = ftpSettings(std::nullopt);
    EXPECT_EQ(testing::loadedDrafts(project).ftpServer, "ftp.example.com");

    project.ftp.reset();
    drafts = testing::loadedDrafts(project);
    EXPECT_EQ(drafts.uploadChoice, UploadChoice::byHand);
    EXPECT_TRUE(drafts.uploadAutomatically);
}

TEST(AppSettingsDraftsTest, LoadRunsOnceAndTakesTheCertificateFromTheProjectElseTheFirstFound) {
    auto project = testing::storedApp();
    // Ada comes first and Grace second, with SHA-1 values of forty A's and forty B's. Storing
    // Grace below therefore tells the project's own certificate apart from the first one found.
    const std::vector identities{testing::identity("Ada", 'A'), testing::identity("Grace", 'B')};
    EXPECT_EQ(testing::loadedDrafts(project, identities).identitySHA1, identities[0].sha1);
    EXPECT_EQ(testing::loadedDrafts(project).identitySHA1, "");
    project.signing = SigningSetup{SigningMode::localIdentity, identities[1]};
    EXPECT_EQ(testing::loadedDrafts(project, identities).identitySHA1, identities[1].sha1);

    auto drafts = testing::loadedDrafts(project);
    drafts.uploadFolder = "typed";
    load(drafts, testing::storedApp(), identities, {});
    EXPECT_EQ(drafts.uploadFolder, "typed") << "a second load never overwrites edits";
}

TEST(AppSettingsDraftsTest, TheBuildTabIsCalledTracksWhileThereAreTracks) {
    AppSettingsDrafts drafts;
    std::vector<std::string> titles;
    for (const auto tab : tabs())
        titles.push_back(tabTitle(tab, drafts));
    EXPECT_EQ(titles, (std::vector<std::string>{"Updates", "Build", "Signing", "Upload", "This Mac"}));
    // One track is enough to change the title. The list above was collected while the drafts had
    // none, so it shows "Build".
    drafts.tracks.push_back(Track{Uuid::random(), "Beta", "Notes", "Release", ArchiveFormat::zip,
                                  TrackDestination::channel("beta"), Timestamp{}});
    EXPECT_EQ(tabTitle(AppSettingsTab::build, drafts), "Tracks");
}

// Each pass makes a status, edits one draft and calls dropStaleConnection. A status carries the
// inputs it was found with, so an edit to one of them removes it and an edit to any other field
// leaves it.
TEST(AppSettingsDraftsTest, AConnectionResultGoesWhenAnythingItSpokeForChanges) {
    struct Case {
        const char* name;
        std::function<void(AppSettingsDrafts&)> edit;
        bool stays;
    };
    const std::vector<Case> cases{
        {"the bucket", [](auto& d) { d.r2Bucket = "other"; }, false},
        {"the secret", [](auto& d) { d.r2Secret = "typed"; }, false},
        {"the key ID", [](auto& d) { d.r2KeyID += "0"; }, false},
        {"the upload folder", [](auto& d) { d.uploadFolder = "https://updates.example.com/other/"; }, false},
        {"the upload choice", [](auto& d) { setUploadChoice(d, UploadChoice::ftp); }, false},
        {"the FTP server, which the check didn't read", [](auto& d) { d.ftpServer = "ftp.example.com"; }, true},
        {"the feed", [](auto& d) { d.feedURL = "https://updates.example.com/notes/beta.xml"; }, true},
        {"the scheme", [](auto& d) { d.scheme = "Notes Pro"; }, true},
    };
    // "Connected" and a failure alike speak for the inputs they were found with: once one of those changes, the
    // line would tell of settings that are no longer there.
    for (const bool good : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (good ? ", connected" : ", failed"));
            // New drafts for each case keep one edit from making the next case's status stale.
            auto drafts = testing::loadedDrafts(testing::storedApp());
            useHostingResult(drafts, R2UploadSettings{testing::sampleAccountID, "notes", testing::sampleKeyID, true},
                             "secret");
            ASSERT_TRUE(drafts.connectionStatus.has_value());
            EXPECT_EQ(drafts.connectionStatus->text, "Connected to notes. Click Save to keep it.");
            // The failed status must take its inputs before the edit. Taken afterwards, they would
            // already hold the new value and nothing would look stale.
            if (!good)
                drafts.connectionStatus = ConnectionStatus{"Couldn't connect.", false, connectionInputs(drafts)};
            c.edit(drafts);
            dropStaleConnection(drafts);
            EXPECT_EQ(drafts.connectionStatus.has_value(), c.stays);
        }
    }

    // The SFTP refusal under the server, the server then corrected: the refusal goes with what it was about.
    auto drafts = testing::loadedDrafts(testing::storedApp());
    // The choice has to be FTP before the inputs are recorded. With Cloudflare chosen, the table
    // above shows that an edit to ftpServer leaves the status in place.
    setUploadChoice(drafts, UploadChoice::ftp);
    drafts.ftpServer = "sftp://ftp.example.com";
    // std::get throws if checkFTPDraft accepts the draft, so the test fails here rather than going
    // on without a refusal.
    const auto refusal = std::get<UploadDraftError>(checkFTPDraft(drafts));
    drafts.connectionStatus = ConnectionStatus{refusal.message, false, connectionInputs(drafts)};
    dropStaleConnection(drafts);
    EXPECT_TRUE(drafts.connectionStatus.has_value()) << "nothing changed yet";
    drafts.ftpServer = "ftp.example.com";
    dropStaleConnection(drafts);
    EXPECT_FALSE(drafts.connectionStatus.has_value());
}

TEST(AppSettingsDraftsTest, TheBannerTheBottomBarAndWhyTheAppCantGo) {
    ReleaseJob job;
    job.version = "1.4";
    EXPECT_EQ(banner("Notes", std::nullopt, std::nullopt), std::nullopt);
    // The job is passed along with the lock text, so this shows which wins; the next check passes
    // the same job without a lock and gets the "stopped" message.
    EXPECT_EQ(banner("Notes", "Notes is uploading.", job), (Banner{"lock.fill", true, "Notes is uploading."}))
        << "the lock covers a job under way";
    EXPECT_EQ(banner("Notes", std::nullopt, job),
              (Banner{"info.circle.fill", false,
                      "Notes 1.4 stopped on a problem. Changes you make here apply when you click Try Again."}));

    struct Case {
        std::optional<std::string> app;
        bool job, uploading;
        std::optional<std::string> lock;
        bool saving;
        BottomBar bar;
    };
    // In a bar, the first flag and its reason follow the job and the upload, and the last flag
    // follows the lock and a running save. With both job and upload set, the release reason is the
    // one shown. An upload alone clears the first flag but leaves the last one true.
    const std::vector<Case> cases{
        {"Notes", false, false, std::nullopt, false, {"Notes", true, "", true}},
        {std::nullopt, false, false, std::nullopt, false, {"App", true, "", true}},
        {"Notes", true, true, "locked", false, {"Notes", false, "Finish or discard the release first", false}},
        {"Notes", false, true, std::nullopt, false, {"Notes", false, "Wait for the upload to finish", true}},
        {"Notes", false, false, std::nullopt, true, {"Notes", true, "", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bottomBar(c.app, c.job, c.uploading, c.lock, c.saving), c.bar) << c.app.value_or("none");

    // The refusals give the same two reasons as the bottom bar, worded as the outcome of a removal
    // that was tried.
    EXPECT_EQ(removalRefusal("Notes", true, false), "Notes wasn't removed: finish or discard the release first.");
    EXPECT_EQ(removalRefusal("Notes", false, true), "Notes wasn't removed: wait for the upload to finish.");
    EXPECT_EQ(removalRefusal("Notes", false, false), std::nullopt);
}

TEST(AppSettingsDraftsTest, TheUndoQuestionCountsTheFilesThatGoBack) {
    BackupRecord backup;
    backup.createdAt = time::parseIso8601("2025-01-05T15:04:09.000Z");
    // Fixing locale and time zone keeps the expected text the same on every machine: 15:04:09Z
    // reads as 3:04 PM, without the seconds.
    const screens::DateContext english{"en_US", "UTC"};
    const std::vector<std::pair<std::size_t, std::string>> cases{
        {1, "1 file goes back to how it was on "},
        {2, "2 files go back to how they were on "},
        {0, "0 files go back to how they were on "},
    };
    for (const auto& [count, start] : cases) {
        // assign replaces the entries of the previous pass, so the count is exactly 1, 2 or 0.
        // Zero takes the plural wording.
        backup.entries.assign(count, BackupRecord::Entry{"/Users/ann/Notes/Info.plist", "0-Info.plist"});
        EXPECT_EQ(undoMessage(backup, english),
                  start + "Jan 5, 2025, 3:04\u202FPM. Files the change created are removed.");
    }
}

TEST(AppSettingsDraftsTest, TheHostingGuideIsRefusedForAReleasedAppCloudflareCantServe) {
    auto project = testing::storedApp();
    EXPECT_EQ(hostingGuideRefusal(project, false), std::nullopt) << "a new app may move anywhere";
    // Pinning is what makes the flag matter: without it, false was accepted above. The host named
    // in the refusal comes from this pinned feed address.
    project.pinned = PinnedIdentity{"com.example.notes", testing::sampleKey, "https://notes.github.io/appcast.xml"};
    EXPECT_EQ(hostingGuideRefusal(project, true), std::nullopt);
    EXPECT_EQ(hostingGuideRefusal(project, false),
              "Quillmark can't set up Cloudflare for Notes: its copies read updates from notes.github.io, which isn't "
              "a domain Cloudflare can serve.");
}

TEST(AppSettingsDraftsTest, TrackRowsSayWhatEachTrackBuildsAndWhereItGoes) {
    auto drafts = testing::loadedDrafts(testing::storedApp());
    // Both values differ from the stored Release and ZIP, so the subtitle can only match if it
    // reads the drafts.
    drafts.configuration = "Debug";
    drafts.format = ArchiveFormat::dmg;
    EXPECT_EQ(stableSubtitle(drafts, "Notes"), "Notes · Debug · DMG · everyone using Notes")
        << "the Stable drafts, before Save";

    struct Case {
        TrackDestination destination;
        std::string subtitle;
        std::string goesTo;
    };
    // A separate feed's address is its folder plus appcast.xml. When the folder is no address,
    // goesTo falls back to "Its own feed", while the subtitle reads the same either way.
    const std::vector<Case> cases{
        {TrackDestination::channel("beta"), "Notes · Beta · ZIP · channel “beta” in the app's feed",
         "The “beta” channel in Notes's feed"},
        {TrackDestination::separateFeed("https://updates.example.com/notes-beta/"), "Notes · Beta · ZIP · its own feed",
         "https://updates.example.com/notes-beta/appcast.xml"},
        {TrackDestination::separateFeed("no longer an address"), "Notes · Beta · ZIP · its own feed", "Its own feed"},
    };
    for (const auto& c : cases) {
        // Scheme "Notes" and configuration "Beta" open the subtitle. trackSubtitle isn't given the
        // app's name, so it says "the app's feed" where goesTo can say "Notes's feed".
        const Track track{Uuid::random(), "Beta", "Notes", "Beta", ArchiveFormat::zip, c.destination, Timestamp{}};
        EXPECT_EQ(trackSubtitle(track), c.subtitle);
        EXPECT_EQ(goesTo(track, "Notes"), c.goesTo);
    }
}

} // namespace
} // namespace qm::appsettings

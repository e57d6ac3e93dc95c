// The App Settings sheet on the model: its frame and tabs, Save through the model (or the sentence that stops
// it), the lock and problem banners, and the bottom bar.
#include "AppSettingsSheetFixtures.hpp"

#include "Diagnostics/Redactor.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"

#include <QCheckBox>
#include <QScrollArea>

namespace qm::testing {
namespace {

using AppSettingsViewTest = AppSettingsSheetTest;

// The project is stored twice: storeApp() saves it plain, then the overrides and FTP settings are
// added and saved again before the sheet opens. That order matters, because open() hands the sheet
// only the project's ID, so changes left in the local copy would never reach the drafts.
TEST_F(AppSettingsViewTest, OpensOnItsTabWithTheAppsDraftsAndShowsEveryTab) {
    auto project = storeApp();
    project.feedURLOverride = "https://updates.example.com/Notes/appcast.xml";
    project.ftp = FTPUploadSettings{};
    project.ftp->server = "ftp.example.com";
    project.ftp->user = "deploy";
    project.ftp->archiveFolder = "public_html/notes";
    h.run(h->saveProject(project));
    auto& view = open(project);

    EXPECT_EQ(view.size(), QSize(AppSettingsView::sheetWidth, AppSettingsView::sheetHeight));
    EXPECT_EQ(named<QLabel>(view, "title")->text(), QStringLiteral("Notes Settings"));
    EXPECT_EQ(view.drafts().feedURL, "https://updates.example.com/Notes/appcast.xml");
    EXPECT_EQ(view.drafts().uploadChoice, UploadChoice::ftp);
    EXPECT_EQ(shown<QLineEdit>(view, "uploadFolder")->text(), QStringLiteral("https://updates.example.com/Notes/"));
    EXPECT_EQ(QApplication::focusWidget() == shown<QLineEdit>(view, "uploadFolder"), false) << "no field focused";
    EXPECT_FALSE(named(view, "banner")->isVisibleTo(&view));

    // Each page is settled before its picture is taken, so the screenshot shows the chosen tab
    // rather than the one before it. The loop ends on the This Mac tab, which is why the Updates
    // tab is chosen again before anything is typed.
    for (const auto& [tab, name] : allTabs()) {
        view.selectTab(tab);
        settle(h);
        EXPECT_EQ(view.drafts().tab, tab);
        saveScreenshot(view, std::string("app-settings-") + name);
    }
    // Edits survive another trip through the tabs; nothing reaches the project before Save.
    view.selectTab(AppSettingsTab::updates);
    settle(h);
    type("downloadPrefix", QStringLiteral("https://cdn.example.com/notes"));
    view.selectTab(AppSettingsTab::build);
    view.selectTab(AppSettingsTab::updates);
    settle(h);
    EXPECT_EQ(shown<QLineEdit>(view, "downloadPrefix")->text(), QStringLiteral("https://cdn.example.com/notes"));
    EXPECT_EQ(h->project(project.id)->downloadPrefixOverride, std::nullopt);
}

// The arrow keys walk the tabs as in any tab bar: each press shows the next page, and the focus stays on the tab
// now chosen, so the next press goes on from there.
TEST_F(AppSettingsViewTest, ArrowKeysChangeTabAndTheFocusStaysOnTheTabBar) {
    auto& view = open(storeApp());
    // QApplication::focusWidget() is null while no window of the app is active, so the window has
    // to be active before focus is set or read. If activation times out, the ASSERT ends the test
    // before a key is sent to a null widget.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* bar = named<kit::SegmentedControl>(view, "tabBar");
    // open() starts on the Updates tab, which is segment 0, so the first Right press has to land
    // on segment 1.
    bar->segment(0)->setFocus(Qt::TabFocusReason);
    // The rows depend on their order, since each press starts where the last one ended: segment 0
    // to 1, 1 to 2, then back to 1.
    const struct {
        Qt::Key key;
        AppSettingsTab tab;
        int segment;
    } presses[] = {
        {Qt::Key_Right, AppSettingsTab::build, 1},
        {Qt::Key_Right, AppSettingsTab::signing, 2},
        {Qt::Key_Left, AppSettingsTab::build, 1},
    };
    for (const auto& press : presses) {
        // The key goes to whichever widget has the focus, not to a segment picked by the test. If
        // a tab change dropped the focus, the next press would miss the bar and the tab check
        // would fail.
        QTest::keyClick(QApplication::focusWidget(), press.key);
        settle(h);
        EXPECT_EQ(view.drafts().tab, press.tab);
        EXPECT_EQ(QApplication::focusWidget(), bar->segment(press.segment)) << "after the press to " << press.segment;
    }
}

// Follows one save from typed fields to the stored project, the secret store and the closing of
// the sheet. The download prefix goes in through its field, while the Cloudflare values are put
// straight into the drafts by enterR2().
TEST_F(AppSettingsViewTest, SaveStoresTheEditedAppAndClosesTheSheet) {
    const auto project = storeApp();
    auto& view = open(project);
    // Typed with two leading spaces and no final slash, to show that saving tidies the address:
    // the stored value below has lost the spaces and ends in "notes/".
    type("downloadPrefix", QStringLiteral("  https://cdn.example.com/notes"));
    enterR2(view, sampleKeyID, "typed secret");
    click(named<QPushButton>(view, "save"));
    // Checked straight after the click, before settleUntil() waits for the save to end; afterwards
    // the button's state would say nothing about a second click during the save.
    EXPECT_FALSE(named<QPushButton>(view, "save")->isEnabled()) << "one save at a time";
    settleUntil(h, [&] { return !view.drafts().saving; });

    const auto stored = h->project(project.id);
    EXPECT_EQ(stored->downloadPrefixOverride, "https://cdn.example.com/notes/");
    // The expected settings hold the account, the bucket (enterR2()'s default, "notes") and the
    // key ID, but not the secret's text. The secret is looked up separately in r2Secrets, under
    // the key ID.
    EXPECT_EQ(stored->r2, (R2UploadSettings{sampleAccountID, "notes", sampleKeyID, true}));
    EXPECT_TRUE(h.env().r2Secrets->exists(sampleKeyID));
    EXPECT_EQ(h.coordinator.names(), std::vector<std::string>{"dismissSheet"});
    EXPECT_EQ(errorLine(), "");
    // redact() is given nothing but the line, so it must have learned the secret earlier in this
    // test. npos means the phrase no longer appears in what it returns.
    EXPECT_EQ(Redactor::redact("signed with typed secret").find("typed secret"), std::string::npos)
        << "no log line shows it";
}

// Covers two refusals in turn: one for a password missing from the drafts, then one for a feed
// address that clashes with another stored app. After each, the stored project must equal the copy
// taken at the start and the coordinator must have received no call.
TEST_F(AppSettingsViewTest, ARefusedSaveSaysWhyOnItsTabAndStoresNothing) {
    const auto project = storeApp();
    auto& view = open(project);
    // Server and user are filled in but the password is left out, so that is what the error
    // sentence asks for.
    view.editDrafts([](AppSettingsDrafts& d) {
        d.uploadChoice = UploadChoice::ftp;
        d.ftpServer = "ftp.example.com";
        d.ftpUser = "deploy";
    });
    // This edit is made on the Updates tab and the sheet is still there when Save is clicked, so
    // the move to Upload checked below comes from the refusal. It also gives the drafts a folder
    // that differs from the stored one, which makes the later comparison with the project
    // meaningful.
    type("uploadFolder", QStringLiteral("https://updates.example.com/Notes2/"));
    click(named<QPushButton>(view, "save"));
    settle(h);
    EXPECT_EQ(errorLine(), "Enter the FTP password in Upload.");
    EXPECT_EQ(view.drafts().tab, AppSettingsTab::upload);
    // Segments count from zero in tab order: updates 0, build 1, signing 2, upload 3.
    EXPECT_EQ(named<kit::SegmentedControl>(view, "tabBar")->selected(), 3);
    saveScreenshot(view, "app-settings-refused");
    EXPECT_EQ(*h->project(project.id), project);
    EXPECT_TRUE(h.coordinator.names().empty());

    // The model's own refusal (another app's feed in the same place) keeps the sheet open with the drafts.
    const auto other = storeApp("Other");
    view.editDrafts([&](AppSettingsDrafts& d) {
        d.uploadChoice = UploadChoice::byHand;
        d.uploadFolder = *other.uploadFolder;
    });
    click(named<QPushButton>(view, "save"));
    settleUntil(h, [&] { return !view.drafts().saving; });
    EXPECT_NE(errorLine().find("Other's feed goes to the same place."), std::string::npos) << errorLine();
    EXPECT_EQ(view.drafts().uploadFolder, *other.uploadFolder);
    EXPECT_EQ(*h->project(project.id), project);
    EXPECT_TRUE(h.coordinator.names().empty());
}

// Walks one job through three states. While archiving, the form, Save and Remove App are all
// disabled; after a failed build the form and Save come back but Remove App stays disabled; with
// no job left, the banner goes and Remove App is enabled. The job is added after the sheet opens,
// so the sheet has to follow changes to the jobs and not just read them once.
TEST_F(AppSettingsViewTest, TheBannerAndTheLockFollowTheAppsRelease) {
    const auto project = storeApp();
    auto& view = open(project);
    stageJob(project, JobStage::archiving);
    EXPECT_TRUE(named(view, "banner")->isVisibleTo(&view));
    EXPECT_EQ(
        named<QLabel>(view, "bannerText")->text(),
        QStringLiteral("Notes 2.0 is being released. Its settings can't change until it finishes, or you cancel it."));
    EXPECT_FALSE(named(view, "form")->isEnabled());
    EXPECT_FALSE(named<QPushButton>(view, "save")->isEnabled());
    EXPECT_FALSE(named<QPushButton>(view, "removeApp")->isEnabled());
    EXPECT_EQ(named<QPushButton>(view, "removeApp")->toolTip(),
              kit::plainToolTip(QStringLiteral("Finish or discard the release first")));
    saveScreenshot(view, "app-settings-locked");
    view.save(); // Return while locked does nothing
    settle(h);
    EXPECT_TRUE(h.coordinator.names().empty());

    // Changes the existing job in place. Calling stageJob() again would add a second job under a
    // new random ID and leave the archiving one, with its lock, where it was.
    h->jobs.mutate([&](auto& all) {
        for (auto& [id, job] : all)
            job.stage = JobStage::buildFailed;
    });
    settle(h);
    EXPECT_EQ(named<QLabel>(view, "bannerText")->text(),
              QStringLiteral("Notes 2.0 stopped on a problem. Changes you make here apply when you click Try Again."));
    EXPECT_TRUE(named(view, "form")->isEnabled());
    EXPECT_TRUE(named<QPushButton>(view, "save")->isEnabled());
    // A stopped release can still be tried again, so it goes on blocking removal even though the
    // settings are open for editing.
    EXPECT_FALSE(named<QPushButton>(view, "removeApp")->isEnabled());
    saveScreenshot(view, "app-settings-problem");

    h->jobs.mutate([&](auto& all) { all.clear(); });
    settle(h);
    EXPECT_FALSE(named(view, "banner")->isVisibleTo(&view));
    EXPECT_TRUE(named<QPushButton>(view, "removeApp")->isEnabled());
}

// Goes through the confirmation three times: cancelled, confirmed while a release has appeared,
// and confirmed with nothing in the way. In this alert button 0 removes the app and button 1
// cancels.
TEST_F(AppSettingsViewTest, RemovingTheAppAsksFirstAndAnAppThatIsGoneLeavesOnlyTheBottomBar) {
    const auto project = storeApp();
    auto& view = open(project);
    click(named<QPushButton>(view, "removeApp"));
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(h.dialogs.alerts[0].request.messageText, "Remove Notes from Quillmark?");
    EXPECT_EQ(h.dialogs.alerts[0].request.informativeText,
              "Its release history moves to the Trash. The project, its update key, and files you uploaded stay "
              "where they are.");
    h.dialogs.pressButton(1);
    settle(h);
    EXPECT_TRUE(h->project(project.id).has_value()) << "Cancel keeps the app";

    // A release that starts while the confirmation is up: the app stays, and the sheet says why.
    click(named<QPushButton>(view, "removeApp"));
    // The job arrives between the click and the answer. Remove App was still enabled when clicked,
    // so only a check made after the answer can keep the app.
    stageJob(project, JobStage::buildFailed);
    h.dialogs.pressButton(0);
    settle(h);
    EXPECT_EQ(errorLine(), "Notes wasn't removed: finish or discard the release first.");
    EXPECT_TRUE(h->project(project.id).has_value());
    EXPECT_TRUE(h.coordinator.names().empty()) << "the sheet stays open";
    // Without clearing the job, the third attempt would be refused like the second.
    h->jobs.mutate([](auto& all) { all.clear(); });
    settle(h);

    click(named<QPushButton>(view, "removeApp"));
    h.dialogs.pressButton(0);
    settleUntil(h, [&] { return !h->project(project.id).has_value(); });
    EXPECT_EQ(h.coordinator.names(), std::vector<std::string>{"dismissSheet"});
    // The coordinator here records "dismissSheet" while the fixture still owns the sheet, so
    // `view` remains valid and has to cope with a project that no longer exists.
    EXPECT_FALSE(named(view, "header")->isVisibleTo(&view));
    EXPECT_FALSE(named(view, "scroll")->isVisibleTo(&view));
    EXPECT_EQ(named<QPushButton>(view, "removeApp")->text(), QStringLiteral("Remove App…"));
}

// Both the upload folder and the pinned feed address are on "updates-box", a single name without a
// dot. Choosing Cloudflare in the drafts is allowed; the refusal comes when the button for the
// guide is clicked, and it names the host from those addresses.
TEST_F(AppSettingsViewTest, TheHostingGuideIsRefusedForAReleasedAppWhoseAddressCloudflareCantServe) {
    auto project = storeApp();
    project.uploadFolder = "https://updates-box/notes/";
    project.pinned = PinnedIdentity{"com.example.Notes", sampleKey, "https://updates-box/notes/appcast.xml"};
    h.run(h->saveProject(project));
    auto& view = open(project, AppSettingsTab::upload);
    view.editDrafts([](AppSettingsDrafts& d) { appsettings::setUploadChoice(d, UploadChoice::cloudflare); });
    click(shown<QPushButton>(view, "uploadCloudflare"));
    settle(h);
    EXPECT_EQ(errorLine(), "Quillmark can't set up Cloudflare for Notes: its copies read updates from "
                           "updates-box, which isn't a domain Cloudflare can serve.");
    EXPECT_TRUE(h.coordinator.hostingGuides.empty()) << "no guide that could point the uploads elsewhere";
}

// Before any check there is no result beside Check Connection: the button keeps its own width all the same.
TEST_F(AppSettingsViewTest, CheckConnectionKeepsItsWidthWithoutAResult) {
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::upload);
    for (const auto choice : {UploadChoice::cloudflare, UploadChoice::ftp}) {
        // Settled after each choice, so the width read below belongs to the layout for that
        // choice.
        view.editDrafts([choice](AppSettingsDrafts& d) { appsettings::setUploadChoice(d, choice); });
        settle(h);
        auto* check = shown<QPushButton>(view, "checkConnection");
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(named<QLabel>(view, "connectionStatus")->isVisibleTo(&view));
        // sizeHint() is the width the button asks for. A row that stretched it into the space of
        // the hidden status label would make it wider than that. The number in the message tells
        // which choice failed.
        EXPECT_LE(check->width(), check->sizeHint().width()) << static_cast<int>(choice);
    }
    saveScreenshot(view, "app-settings-ftp-unchecked");
}

// The binding names a key, "notes-update-key", that was never put in the keychain. The save panel
// still appears, and the failure shows only once a destination has been chosen.
TEST_F(AppSettingsViewTest, AKeyBackupThatCantBeSavedSaysWhyOnTheErrorLine) {
    auto project = storeApp();
    project.sparkle = SparkleBinding{"notes-update-key", sampleKey, SparkleBinding::fingerprintOf(sampleKey)};
    h.run(h->saveProject(project));
    auto& view = open(project, AppSettingsTab::signing);
    click(shown<QPushButton>(view, "backUpKey"));
    ASSERT_EQ(h.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(h.dialogs.savePanels[0].request.proposedName, "Notes Update Key Backup.txt");
    h.dialogs.answerSavePanel(0, h.root() / "Notes Update Key Backup.txt"); // no such key in the keychain
    settleUntil(h, [&] { return view.drafts().error.has_value(); });
    const std::string error = errorLine();
    // Only the two ends of the sentence are fixed: the opening, and the key's name in brackets.
    // The reason between them is left open.
    EXPECT_TRUE(error.starts_with("The backup couldn't be saved: ")) << error;
    EXPECT_TRUE(error.ends_with(" (notes-update-key)")) << error;
    EXPECT_EQ(h->project(project.id)->keyBackup, project.keyBackup) << "nothing marked as saved";
    saveScreenshot(view, "app-settings-backup-failed");
}

TEST_F(AppSettingsViewTest, TheKeyBackupOfAnAppNamedWithASlashIsProposedAsOneFile) {
    auto project = storeApp();
    // The name is changed after storeApp(), which builds the container path and upload folder from
    // the name it is given; a slash passed in there would add a folder level to both. In the
    // proposed file name the slash becomes a hyphen, since "AC/DC Player" would otherwise read as
    // a file inside a folder "AC".
    project.name = "AC/DC Player";
    project.sparkle = SparkleBinding{"player-update-key", sampleKey, SparkleBinding::fingerprintOf(sampleKey)};
    h.run(h->saveProject(project));
    auto& view = open(project, AppSettingsTab::signing);
    click(shown<QPushButton>(view, "backUpKey"));
    ASSERT_EQ(h.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(h.dialogs.savePanels[0].request.proposedName, "AC-DC Player Update Key Backup.txt");
}

// The file goes through "before", "set up" and then an outside edit. Undo is refused while the
// contents differ from what the plan wrote, and succeeds once they match again.
TEST_F(AppSettingsViewTest, AnUndoRefusedForAnEditMadeSinceSaysSoAndAFinishedOneClearsTheLine) {
    const auto project = storeApp();
    const auto pbxproj = std::filesystem::path(project.containerPath) / "project.pbxproj";
    std::filesystem::create_directories(pbxproj.parent_path());
    files::writeAtomically(pbxproj, "before\n");
    SetupPlan plan = SetupPlan::empty(*project.uploadLocation());
    // `originals` matches what is on disk at this point, and `files` holds what apply() is to
    // write. The original text is what a successful undo must bring back.
    plan.originals[pbxproj.string()] = "before\n";
    plan.files[pbxproj.string()] = "set up\n";
    // Applied before the sheet opens, into this project's own backups folder, so that the This Mac
    // tab has exactly one change to undo.
    ProjectWriter(BackupManager(h.store().backupsFolder(project.id))).apply(plan, "Set Up");
    files::writeAtomically(pbxproj, "set up\nedited in Xcode\n");

    auto& view = open(project, AppSettingsTab::thisMac);
    // Clicks Undo and confirms with button 0. The result may come later than settle(), so each
    // caller then waits for its own sign of the end: an error line, or an empty list of backups.
    const auto undo = [&] {
        click(shown<QPushButton>(view, "undoChange"));
        h.dialogs.pressButton(0);
        settle(h);
    };
    undo();
    settleUntil(h, [&] { return !errorLine().empty(); });
    EXPECT_EQ(errorLine(),
              "Undo didn't finish: project.pbxproj changed since Quillmark read it. Review the changes again.");
    // A refused undo must leave both the outside edit and the backup alone; the second attempt
    // below depends on that backup.
    EXPECT_EQ(files::read(pbxproj), "set up\nedited in Xcode\n");
    EXPECT_EQ(view.drafts().backups.size(), 1u);

    // The edit taken back, the undo goes through and the failure's line goes with it.
    files::writeAtomically(pbxproj, "set up\n");
    undo();
    settleUntil(h, [&] { return view.drafts().backups.empty(); });
    EXPECT_EQ(files::read(pbxproj), "before\n");
    EXPECT_EQ(errorLine(), "");
}

TEST_F(AppSettingsViewTest, XcodeAndTheReleaseFolderAreChosenInPanelsAndSaved) {
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::build);
    EXPECT_EQ(named<QLabel>(view, "xcodeName")->text(), QStringLiteral("Your Mac's default"));
    click(shown<QPushButton>(view, "chooseXcode"));
    ASSERT_EQ(h.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(h.dialogs.openPanels[0].request.directory, std::filesystem::path("/Applications"));
    EXPECT_EQ(h.dialogs.openPanels[0].request.packageExtensions, std::vector<std::string>{"app"});
    // The panel returns the app bundle, while the draft stores the developer folder inside it:
    // /Applications/Xcode-16.app becomes /Applications/Xcode-16.app/Contents/Developer. The label
    // shows just the bundle's name.
    h.dialogs.answerOpenPanel(0, std::filesystem::path("/Applications/Xcode-16.app"));
    settle(h);
    EXPECT_EQ(view.drafts().developerDir, "/Applications/Xcode-16.app/Contents/Developer");
    EXPECT_EQ(named<QLabel>(view, "xcodeName")->text(), QStringLiteral("Xcode-16.app"));

    view.selectTab(AppSettingsTab::thisMac);
    settle(h);
    click(shown<QPushButton>(view, "chooseReleaseFolder"));
    // Answered panels stay in the list, so the folder panel is the second entry and is answered at
    // index 1.
    ASSERT_EQ(h.dialogs.openPanels.size(), 2u);
    EXPECT_TRUE(h.dialogs.openPanels[1].request.chooseFolders);
    h.dialogs.answerOpenPanel(1, h.root() / "Releases");
    settle(h);
    EXPECT_EQ(view.drafts().releaseFolder, (h.root() / "Releases").string());

    // Save is clicked on the This Mac tab, yet the Xcode chosen on the Build tab must be stored
    // too: one save covers the drafts of both tabs.
    click(named<QPushButton>(view, "save"));
    settleUntil(h, [&] { return !view.drafts().saving; });
    EXPECT_EQ(h->project(project.id)->developerDir, "/Applications/Xcode-16.app/Contents/Developer");
    EXPECT_EQ(h->project(project.id)->releaseFolderOverride, (h.root() / "Releases").string());
}

} // namespace
} // namespace qm::testing

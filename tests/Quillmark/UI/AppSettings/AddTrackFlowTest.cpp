// Tracks from App Settings: Add Track for a channel (with its code to copy) and for a separate feed (the project
// change reviewed, then written with a backup), an add or a removal the model refuses, and the track rows.
#include "AppSettingsSheetFixtures.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"

#include <QRadioButton>

namespace qm::testing {
namespace {

class AddTrackFlowTest : public AppSettingsSheetTest {
protected:
    AddTrackView& openAddTrack() {
        sheet->openAddTrack();
        settle(h);
        EXPECT_NE(sheet->addTrackSheet(), nullptr);
        return *sheet->addTrackSheet();
    }
    void typeInto(QWidget& root, const char* field, const QString& text) {
        auto* edit = shown<QLineEdit>(root, field);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle(h);
    }
};

TEST_F(AddTrackFlowTest, AChannelTrackIsStoredSelectedAndItsCodeCopied) {
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::build);
    click(shown<QPushButton>(view, "addTrackRow"));
    settle(h);
    ASSERT_NE(view.addTrackSheet(), nullptr);
    auto& add = *view.addTrackSheet();
    EXPECT_EQ(named<QLabel>(add, "title")->text(), QStringLiteral("Add a Track to Notes"));
    EXPECT_EQ(add.size(), QSize(AddTrackView::sheetWidth, AddTrackView::sheetHeight));
    typeInto(add, "trackName", QStringLiteral("Public Beta"));
    EXPECT_EQ(shown<QLineEdit>(add, "channel")->text(), QStringLiteral("public-beta"));
    saveScreenshot(add, "add-track-channel");

    click(named<QPushButton>(add, "add"));
    settleUntil(h, [&] { return view.addTrackSheet() == nullptr; });
    const auto tracks = h->project(project.id)->extraTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].name, "Public Beta");
    EXPECT_EQ(tracks[0].destination, TrackDestination::channel("public-beta"));
    EXPECT_EQ(view.drafts().selectedTrackID, tracks[0].id);
    EXPECT_EQ(named<kit::SegmentedControl>(view, "tabBar")->segment(1)->accessibleName(), QStringLiteral("Tracks"));

    // The code box under the selected channel track: copied as it shows, "Copied" for 1.5 seconds.
    auto* code = shown<QWidget>(view, "channelCode");
    ASSERT_NE(code, nullptr);
    EXPECT_NE(named<QLabel>(*code, "channelSnippet")->text().indexOf(QStringLiteral("PublicBetaUpdates")), -1);
    saveScreenshot(view, "app-settings-tracks");
    auto* copy = named<QPushButton>(*code, "copyCode");
    click(copy);
    ASSERT_EQ(h.workspace.clipboard.size(), 1u);
    EXPECT_EQ(h.workspace.clipboard[0], "func allowedChannels(for updater: SPUUpdater) -> Set<String> {\n"
                                        "    UserDefaults.standard.bool(forKey: \"PublicBetaUpdates\") ? "
                                        "[\"public-beta\"] : []\n}");
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    h.clock->advance(std::chrono::milliseconds(1499));
    h.scheduler.runDue();
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    h.clock->advance(std::chrono::milliseconds(1));
    h.scheduler.runDue();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Code"));
}

TEST_F(AddTrackFlowTest, AnAddTheModelRefusesSaysWhyAndSelectsNothing) {
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::build);
    auto& add = openAddTrack();
    stageJob(project, JobStage::archiving); // a release starts while the sheet is open
    click(named<QPushButton>(add, "add"));
    settleUntil(h, [&] { return !add.drafts().working; });
    ASSERT_NE(view.addTrackSheet(), nullptr) << "the sheet stays open";
    EXPECT_EQ(add.drafts().error,
              "The track wasn't added: Notes 2.0 is being released. Its settings can't change until it finishes, or "
              "you cancel it.");
    EXPECT_TRUE(h->project(project.id)->extraTracks().empty());
    EXPECT_TRUE(view.drafts().tracks.empty());
    EXPECT_EQ(view.drafts().selectedTrackID, std::nullopt);
    saveScreenshot(add, "add-track-refused");
}

TEST_F(AddTrackFlowTest, ARemovalTheModelRefusesKeepsTheTrackAndSaysWhy) {
    auto project = storeApp();
    const Track beta{Uuid::random(), "Beta", "Notes", "Release", ArchiveFormat::zip, TrackDestination::channel("beta"),
                     Timestamp{}};
    project.tracks = std::vector{beta};
    h.run(h->saveProject(project));
    auto& view = open(project, AppSettingsTab::build);
    view.selectTrack(beta.id);
    settle(h);
    view.askToRemoveTrack();
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(h.dialogs.alerts.back().request.messageText, "Remove the Beta track?");
    stageJob(project, JobStage::archiving); // a release starts while the confirmation is up
    h.dialogs.pressButton(0);
    settleUntil(h, [&] { return view.drafts().error.has_value(); });
    EXPECT_EQ(view.drafts().error, "The Beta track wasn't removed: Notes 2.0 is being released. Its settings can't "
                                   "change until it finishes, or you cancel it.");
    ASSERT_EQ(view.drafts().tracks.size(), 1u);
    EXPECT_EQ(h->project(project.id)->extraTracks().size(), 1u);

    h->jobs.mutate([](auto& all) { all.clear(); });
    settle(h);
    view.askToRemoveTrack();
    h.dialogs.pressButton(0);
    settleUntil(h, [&] { return view.drafts().tracks.empty(); });
    EXPECT_TRUE(h->project(project.id)->extraTracks().empty());
    EXPECT_EQ(named<kit::SegmentedControl>(view, "tabBar")->segment(1)->accessibleName(), QStringLiteral("Build"));
}

TEST_F(AddTrackFlowTest, ASeparateFeedIsReviewedThenWrittenWithABackup) {
    const auto container = h.copySampleProject("Pebble") / "Pebble.xcodeproj";
    auto project = h.makeProject("Pebble", container);
    project.uploadFolder = "https://updates.example.com/pebble/";
    h.run(h->saveProject(project));
    auto& view = open(project, AppSettingsTab::build);
    auto& add = openAddTrack();

    // A separate feed can't share the app's own folder.
    // On the button's circle: a radio button takes clicks on its circle and title, not its whole width.
    auto* separate = named<QRadioButton>(add, "separateDestination");
    QTest::mouseClick(separate, Qt::LeftButton, {}, QPoint(8, separate->height() / 2));
    settle(h);
    typeInto(add, "folder", QStringLiteral("https://updates.example.com/pebble/"));
    click(named<QPushButton>(add, "add"));
    settle(h);
    EXPECT_EQ(add.drafts().error, "Use a different folder from Pebble's own feed, or choose a channel instead.");

    typeInto(add, "folder", QStringLiteral("https://updates.example.com/pebble-beta"));
    add.setConfiguration("Debug");
    settle(h);
    click(named<QPushButton>(add, "reviewChange"));
    settleUntil(h, [&] { return add.drafts().planChecked; });
    EXPECT_EQ(add.drafts().error, std::nullopt);
    ASSERT_TRUE(add.drafts().plan.has_value()) << "the Debug configuration reads the app's feed now";
    EXPECT_NE(named<QLabel>(add, "diff")->text().indexOf(QStringLiteral("pebble-beta/appcast.xml")), -1)
        << named<QLabel>(add, "diff")->text().toStdString();
    saveScreenshot(add, "add-track-separate-feed");

    click(named<QPushButton>(add, "add"));
    settleUntil(h, [&] { return view.addTrackSheet() == nullptr; });
    const auto tracks = h->project(project.id)->extraTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].destination, TrackDestination::separateFeed("https://updates.example.com/pebble-beta/"));
    EXPECT_EQ(tracks[0].configuration, "Debug");
    const auto backups = BackupManager(h.store().backupsFolder(project.id)).list();
    ASSERT_EQ(backups.size(), 1u) << "the project change can be undone";
    EXPECT_NE(backups[0].reason.find("Beta"), std::string::npos) << backups[0].reason;

    // This Mac shows the change as the newest, and Undo (after asking) puts the project back.
    const auto pbxproj = container / "project.pbxproj";
    EXPECT_NE(files::read(pbxproj).find("pebble-beta/appcast.xml"), std::string::npos);
    view.selectTab(AppSettingsTab::thisMac);
    settle(h);
    EXPECT_EQ(view.drafts().backups, backups) << "the change just made is listed, with its Undo";
    saveScreenshot(view, "app-settings-this-mac-change");
    click(shown<QPushButton>(view, "undoChange"));
    ASSERT_FALSE(h.dialogs.alerts.empty());
    EXPECT_EQ(h.dialogs.alerts.back().request.messageText, "Undo this change to Pebble?");
    h.dialogs.pressButton(0);
    settleUntil(h, [&] { return files::read(pbxproj).find("pebble-beta/appcast.xml") == std::string::npos; });
    EXPECT_EQ(view.drafts().error, std::nullopt);
}

} // namespace
} // namespace qm::testing

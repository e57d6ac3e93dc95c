// Tracks from App Settings: Add Track for a channel (with its code to copy) and for a separate feed (the project
// change reviewed, then written with a backup), an add or a removal the model refuses, and the track rows.
#include "AppSettingsSheetFixtures.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "fakes/Gate.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>

namespace qm::testing {
namespace {

/// The environment's tool runner, its runs held until the test releases them or they are stopped (as a stopped
/// xcodebuild ends): the project read for a change's review waits there.
class AddTrackHeldRunner final : public ToolRunning {
public:
    explicit AddTrackHeldRunner(std::shared_ptr<ToolRunning> inner) : inner_(std::move(inner)) {}
    ToolOutput run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) override {
        gate.hold(stop);
        return inner_->run(plan, onLine, std::move(stop));
    }
    fakes::Gate gate{true};

private:
    std::shared_ptr<ToolRunning> inner_;
};

/// Every file of a project folder (its git folder aside) with its bytes.
std::map<std::filesystem::path, std::string> addTrackProjectFiles(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::string> found;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            found[it->path().lexically_relative(folder)] = files::read(it->path());
    }
    return found;
}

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
    /// Pebble, copied from the samples and stored, with its Add Track sheet on App Settings' Build tab set to a
    /// separate feed for the Debug configuration at https://updates.example.com/pebble-beta.
    AddTrackView& openSeparateFeedTrack(std::filesystem::path& container, Project& project) {
        container = h.copySampleProject("Pebble") / "Pebble.xcodeproj";
        project = h.makeProject("Pebble", container);
        project.uploadFolder = "https://updates.example.com/pebble/";
        h.run(h->saveProject(project));
        open(project, AppSettingsTab::build);
        auto& add = openAddTrack();
        // On the button's circle: a radio button takes clicks on its circle and title, not its whole width.
        auto* separate = named<QRadioButton>(add, "separateDestination");
        QTest::mouseClick(separate, Qt::LeftButton, {}, QPoint(8, separate->height() / 2));
        settle(h);
        typeInto(add, "folder", QStringLiteral("https://updates.example.com/pebble-beta"));
        add.setConfiguration("Debug");
        settle(h);
        return add;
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
    EXPECT_FALSE(named<QLabel>(*code, "channelSnippet")->autoFillBackground())
        << "the code shows on the panel's dark fill, not on a light box of its own";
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

// A refusal speaks of the draft Add Track was pressed with: another name, destination or folder takes it away, and
// the next press judges the draft as it is then.
TEST_F(AddTrackFlowTest, ARefusalGoesWhenTheDraftItSpokeOfChanges) {
    struct Change {
        const char* what;
        QString name;   ///< typed before Add Track is pressed
        QString folder; ///< a separate feed's folder typed before, when not empty
        std::function<void(AddTrackView&)> change;
    };
    const auto separateFeed = [this](AddTrackView& add) {
        auto* separate = named<QRadioButton>(add, "separateDestination");
        QTest::mouseClick(separate, Qt::LeftButton, {}, QPoint(8, separate->height() / 2));
        settle(h);
    };
    const Change changes[] = {
        {"another name",
         QStringLiteral("Stable"),
         {},
         [this](AddTrackView& add) { typeInto(add, "trackName", QStringLiteral("Nightly")); }},
        {"another destination", QStringLiteral("Stable"), {}, separateFeed},
        {"another folder", QStringLiteral("Nightly"), QStringLiteral("https://updates.example.com/Notes/"),
         [this](AddTrackView& add) {
             typeInto(add, "folder", QStringLiteral("https://updates.example.com/notes-nightly/"));
         }},
    };
    const auto project = storeApp();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        open(project, AppSettingsTab::build);
        auto& add = openAddTrack();
        typeInto(add, "trackName", change.name);
        if (!change.folder.isEmpty()) {
            separateFeed(add);
            typeInto(add, "folder", change.folder);
        }
        click(named<QPushButton>(add, "add"));
        settle(h);
        ASSERT_TRUE(add.drafts().error.has_value()) << "Add Track refuses the draft first";
        EXPECT_TRUE(named<QLabel>(add, "error")->isVisibleTo(&add));
        change.change(add);
        EXPECT_EQ(add.drafts().error, std::nullopt);
        EXPECT_FALSE(named<QLabel>(add, "error")->isVisibleTo(&add)) << "the refusal no longer shows";
    }
}

// While the track is being added the button reads "Adding…" and takes no second press; it reads "Add Track"
// again only once the add has ended, here refused for a release that started meanwhile.
TEST_F(AddTrackFlowTest, TheAddButtonReadsAddingUntilTheAddEnds) {
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::build);
    auto& add = openAddTrack();
    typeInto(add, "trackName", QStringLiteral("Beta"));
    auto* button = named<QPushButton>(add, "add");
    EXPECT_EQ(button->text(), QStringLiteral("Add Track"));
    EXPECT_TRUE(button->isEnabled());

    stageJob(project, JobStage::archiving);
    click(button);
    EXPECT_EQ(button->text(), QStringLiteral("Adding…"));
    EXPECT_FALSE(button->isEnabled());
    saveScreenshot(add, "add-track-adding");
    add.add(); // Return reaches the action even with the button disabled: it starts nothing more
    // The add waits on the model's queue: the title stays until that runs.
    h.clock->advance(std::chrono::seconds(5));
    h.scheduler.runDue();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->text(), QStringLiteral("Adding…"));
    EXPECT_FALSE(button->isEnabled());

    settleUntil(h, [&] { return !add.drafts().working; });
    ASSERT_NE(view.addTrackSheet(), nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Add Track"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(add.drafts().error.has_value());
    EXPECT_TRUE(h->project(project.id)->extraTracks().empty());

    h->jobs.mutate([](auto& all) { all.clear(); });
    settle(h);
    click(button);
    EXPECT_EQ(button->text(), QStringLiteral("Adding…"));
    settleUntil(h, [&] { return view.addTrackSheet() == nullptr; });
    EXPECT_EQ(h->project(project.id)->extraTracks().size(), 1u) << "one press, one track";
}

// Add Track closed while the project is read for the change's review: the reading ends with the sheet rather than
// running on for an answer nobody shows.
TEST_F(AddTrackFlowTest, ClosingTheSheetStopsTheReadingForTheReview) {
    std::filesystem::path container;
    Project project;
    auto& add = openSeparateFeedTrack(container, project);
    const auto runner = std::make_shared<AddTrackHeldRunner>(h->env.runner);
    h->env.runner = runner;
    // A reading the close didn't stop is let go before the fixture goes.
    struct ReleasedAtEnd {
        fakes::Gate& gate;
        ~ReleasedAtEnd() { gate.release(); }
    } releasedAtEnd{runner->gate};

    click(named<QPushButton>(add, "reviewChange"));
    h.queue.runUntilIdle(); // the review's first step starts the reading
    ASSERT_TRUE(runner->gate.waitUntilEntered());
    add.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(h.queue.runUntil([] { return backgroundWorkInFlight() == 0; }, std::chrono::seconds(1)))
        << "the reading outlived the sheet";
}

// The reviewed change reads in full however long its lines: they wrap inside the panel, which scrolls only down.
TEST_F(AddTrackFlowTest, ALongDiffLineWrapsInsideItsPanel) {
    std::filesystem::path container;
    Project project;
    auto& add = openSeparateFeedTrack(container, project);
    typeInto(add, "folder",
             QStringLiteral("https://updates.example.com/pebble-beta-for-the-testers-who-read-every-line/"
                            "nightly-builds-from-the-main-branch"));
    click(named<QPushButton>(add, "reviewChange"));
    settleUntil(h, [&] { return add.drafts().planChecked; });
    ASSERT_TRUE(add.drafts().plan.has_value());
    saveScreenshot(add, "add-track-long-diff");

    auto* diff = named<QPlainTextEdit>(add, "diff");
    ASSERT_NE(diff, nullptr);
    EXPECT_NE(diff->toPlainText().indexOf(QStringLiteral("nightly-builds-from-the-main-branch/appcast.xml")), -1);
    EXPECT_EQ(diff->height(), 140);
    EXPECT_EQ(diff->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways to";
    const int room = diff->viewport()->width();
    bool wrapped = false;
    for (auto block = diff->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        ASSERT_NE(layout, nullptr);
        wrapped = wrapped || layout->lineCount() > 1;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            EXPECT_LE(layout->position().x() + line.x() + line.naturalTextWidth(), room) << block.text().toStdString();
        }
    }
    EXPECT_TRUE(wrapped) << "the feed's line is longer than the panel is wide";
}

// The project change a separate feed needs is written first; when the app's record then can't be stored, the
// change goes back and the project is as it was, byte for byte.
TEST_F(AddTrackFlowTest, AProjectChangeWhoseTrackCantBeStoredIsUndone) {
    std::filesystem::path container;
    Project project;
    auto& add = openSeparateFeedTrack(container, project);
    const auto folder = container.parent_path();
    const auto before = addTrackProjectFiles(folder);
    ASSERT_FALSE(before.empty());

    // A folder where the app's record goes: the record can't be written, and the track can't be stored.
    const auto record = h.store().projectFolder(project.id) / "project.json";
    std::filesystem::remove(record);
    std::filesystem::create_directories(record / "in the way");

    click(named<QPushButton>(add, "add"));
    settleUntil(h, [&] { return !add.drafts().working; });
    ASSERT_NE(sheet->addTrackSheet(), nullptr) << "the sheet stays open";
    EXPECT_EQ(add.drafts().error, "The track wasn't added.");
    ASSERT_EQ(h.alerts.alerts.size(), 1u) << "the failed save is shown, once: taking the change back stores nothing";
    EXPECT_EQ(h.alerts.alerts[0].messageText, "Something went wrong");
    EXPECT_TRUE(h->project(project.id)->extraTracks().empty());
    EXPECT_TRUE(BackupManager(h.store().backupsFolder(project.id)).list().empty())
        << "the change was written with a backup before the record failed; taken back, it leaves no backup behind";
    const auto after = addTrackProjectFiles(folder);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [file, bytes] : before) {
        const auto found = after.find(file);
        ASSERT_NE(found, after.end()) << file;
        EXPECT_EQ(found->second, bytes) << file << " is back as it was";
    }
    saveScreenshot(add, "add-track-change-undone");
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
    EXPECT_NE(named<QPlainTextEdit>(add, "diff")->toPlainText().indexOf(QStringLiteral("pebble-beta/appcast.xml")), -1)
        << named<QPlainTextEdit>(add, "diff")->toPlainText().toStdString();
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

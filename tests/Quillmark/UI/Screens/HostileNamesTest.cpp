// Every release screen and sheet keeps its texts whole, or elides them on purpose, with the names a real user can
// give an app, at the smallest size the main window's content area gets (and on the tests' screen for the sheets).
#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/HomeViewController.hpp"
#include "Quillmark/UI/Screens/ProgressViewController.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Screens/UploadViewController.hpp"
#include "ScreensTestSupport.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace qm::testing {
namespace {

/// The main window's content area at the window's smallest size: 820 wide less the sidebar, 600 high less the
/// toolbar.
constexpr QSize smallestContent{560, 550};

class HostileNamesTest : public ::testing::TestWithParam<HostileName> {
protected:
    /// The screens' app under the hostile name, in a folder of its own name that any file system takes.
    Project place(Project project, std::vector<Release> releases = {}) {
        project.name = GetParam().text;
        const auto container = h.root() / "Hostile.xcodeproj";
        std::filesystem::create_directories(container);
        project.containerPath = container.string();
        project.projectFilePath = container.string();
        h.run(h->saveProject(project));
        for (Release& release : releases)
            release.projectID = project.id;
        h->histories.mutate([&](std::map<Uuid, FeedHistory>& all) { all[project.id] = historyOf(releases); });
        h.queue.runUntilIdle();
        return project;
    }

    static Release live(Release release) {
        release.uploadStatus = UploadStatus::verifiedLive;
        return release;
    }

    std::string shot(const std::string& screen) const { return "hostile-" + screen + "-" + GetParam().label; }

    /// The screens' channel track, under the row's track name when it has one.
    static Track rowTrack() { return channelTrack(GetParam().track.empty() ? "Beta" : GetParam().track); }

    SheetHost host;
    ScreenHarness h;
};

TEST_P(HostileNamesTest, TheHomeScreenNextUpAndStaged) {
    Project atlas = screenProject();
    atlas.tracks = std::vector<Track>{rowTrack()};
    const Project project = place(atlas, {live(screenRelease(atlas, "1.4.2", "40"))});
    HomeViewController next(h.context(), project.id);
    next.resize(smallestContent);
    next.show();
    h.queue.runUntilIdle();
    expectWholeLayout(next, shot("home"));
    // A long name keeps the title to three lines, whole in its tooltip and accessible name, and Build & Release in
    // sight without scrolling.
    auto* title = named<QLabel>(next, "appName");
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->height(), 3 * title->fontMetrics().lineSpacing() + 2)
        << "the title is " << title->height() << " high";
    EXPECT_EQ(title->toolTip(), kit::plainToolTip(QString::fromStdString(GetParam().text)));
    EXPECT_EQ(title->accessibleName(), QString::fromStdString(GetParam().text));
    auto* release = named<QPushButton>(next, "releaseTrackButton"); // Stable's, the first row
    ASSERT_NE(release, nullptr);
    EXPECT_TRUE(next.rect().contains(QRect(release->mapTo(&next, QPoint(0, 0)), release->size())))
        << "Build & Release lies below the fold";

    h->histories.mutate([&](auto& all) {
        all[project.id] = historyOf({screenRelease(project, "1.5", "50"), live(screenRelease(project, "1.4.2", "40")),
                                     screenRelease(project, "1.6", "60", project.tracks->front())});
    });
    HomeViewController staged(h.context(), project.id);
    staged.resize(smallestContent);
    staged.show();
    h.queue.runUntilIdle();
    expectWholeLayout(staged, shot("home-staged"));
}

TEST_P(HostileNamesTest, TheProgressAndUploadScreens) {
    Project atlas = screenProject();
    atlas.tracks = std::vector<Track>{rowTrack()};
    const Project project = place(atlas);
    ReleaseJob job(Uuid::random(), project.id, "2.1", "40", "Notes", NotesFormat::markdown, std::nullopt,
                   ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
    job.stage = JobStage::archiving;
    job.stageStartedAt[JobStage::preparing] = job.createdAt;
    h->jobs.mutate([&](std::map<Uuid, ReleaseJob>& all) { all[job.id] = job; });
    ProgressViewController progress(h.context(), project.id, job.id);
    progress.resize(smallestContent);
    progress.show();
    h.queue.runUntilIdle();
    expectWholeLayout(progress, shot("progress"));

    const Release release = screenRelease(project, "1.1", "11", project.tracks->front());
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    UploadViewController upload(h.context(), project.id, UploadViewController::Content::release(release.id));
    upload.resize(smallestContent);
    upload.show();
    h.queue.runUntilIdle();
    expectWholeLayout(upload, shot("upload"));
}

TEST_P(HostileNamesTest, TheReleaseSheetWithItsOptionsAndPreviewOpenStaysOnItsScreen) {
    Project atlas = screenProject();
    atlas.tracks = std::vector<Track>{rowTrack()};
    const Project project = place(atlas, {live(screenRelease(atlas, "1.4.2", "40"))});
    const auto made = ReleaseSheetController::make(h.context(), project.id, std::nullopt, std::nullopt, std::nullopt,
                                                   GitState{GetParam().text, "0a1b2c3", true});
    ReleaseSheetController& sheet = *made;
    host.present(sheet);
    settle(h);
    click(find<QPushButton>(sheet, "changeButton"));
    click(find<QPushButton>(sheet, "previewButton"));
    settle(h);
    expectWholeLayout(sheet, shot("release-sheet"));
    auto* release = find<QPushButton>(sheet, "releaseButton");
    const QRect screen = host.window.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(release->mapToGlobal(QPoint(0, 0)), release->size())))
        << "Build & Release stays on the screen";
}

TEST_P(HostileNamesTest, TheHistorySheet) {
    Project atlas = screenProject();
    atlas.tracks = std::vector<Track>{rowTrack()};
    const Project project = place(atlas);
    Release stable = live(screenRelease(project, "1.2", "12"));
    stable.notes = GetParam().text;
    h.store().saveRelease(stable);
    h.store().saveRelease(live(screenRelease(project, "1.3", "13", project.tracks->front())));
    h.run(h->reloadHistory(project.id));
    HistoryController sheet(h.context(), project.id);
    host.present(sheet);
    settle(h);
    expectWholeLayout(sheet, shot("history-sheet"));

    // A release of the app under way: the lock row, and Save Notes' tool tip, say why nothing can change.
    ReleaseJob job(Uuid::random(), project.id, "2.3", "23", "Notes", NotesFormat::markdown, std::nullopt,
                   ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
    job.stage = JobStage::archiving;
    h->jobs.mutate([&](std::map<Uuid, ReleaseJob>& all) { all[job.id] = job; });
    settle(h);
    ASSERT_TRUE(shows(sheet, "lockMessage"));
    expectWholeLayout(sheet, shot("history-sheet-locked"));
}

// A track under the hostile name, in an app named plainly: the release sheet's picker, title and main button, on the
// track and on Stable, and History's filter, update button and the release's pill keep to their sheets; a shortened
// name is whole in the tooltip and what a screen reader says.
TEST_P(HostileNamesTest, ATrackNameOnTheReleaseSheetAndInHistory) {
    Project atlas = screenProject();
    Track named = channelTrack();
    named.name = GetParam().text;
    atlas.tracks = std::vector<Track>{named, separateTrack()};
    Release onTrack = screenRelease(atlas, "1.5", "50", named);
    onTrack.feedStatus = FeedStatus::removed;
    Project project = place(atlas, {live(screenRelease(atlas, "1.4.2", "40")), onTrack});
    // The track alone carries the name here: the app's own name has its cases above.
    project.name = "Atlas";
    h.run(h->saveProject(project));
    h.queue.runUntilIdle();
    const QString whole = kit::oneLine(QString::fromStdString(GetParam().text));

    for (const std::optional<Uuid>& trackID : {std::optional<Uuid>(), std::optional<Uuid>(named.id)}) {
        const auto made =
            ReleaseSheetController::make(h.context(), project.id, std::nullopt, std::nullopt, trackID, GitState{});
        ReleaseSheetController& sheet = *made;
        host.present(sheet);
        settle(h);
        expectWholeLayout(sheet, shot(trackID ? "release-sheet-on-track" : "release-sheet-beside-track"));
        auto* segment = find<QAbstractButton>(sheet, "trackSegment1");
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->accessibleName(), whole);
        // The whole name, set apart, shows as a tool tip only where the segment shortens it.
        const bool shortened =
            segment->text().replace(QLatin1String("&&"), QLatin1String("&")) != kit::isolatedName(whole);
        EXPECT_EQ(segment->toolTip(), shortened ? kit::plainToolTip(kit::isolatedName(whole)) : QString());
        if (trackID) {
            EXPECT_EQ(find<QPushButton>(sheet, "releaseButton")->accessibleName(),
                      QStringLiteral("Build & Release to ") + kit::isolatedName(whole));
        }
        sheet.close();
        settle(h);
    }

    HistoryController history(h.context(), project.id);
    host.present(history);
    settle(h);
    auto* filter = find<QAbstractButton>(history, "filterSegment2");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->accessibleName(), whole);
    expectWholeLayout(history, shot("history-track"));
    QTest::mouseClick(filter, Qt::LeftButton);
    settle(h);
    expectWholeLayout(history, shot("history-track-filtered"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNamesTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return info.param.label; });

class ReleaseSheetTextsTest : public ::testing::Test {
protected:
    ReleaseSheetTextsTest() {
        Project atlas = screenProject();
        atlas.tracks = std::vector<Track>{channelTrack()};
        Release live = screenRelease(atlas, "1.4.2", "40");
        live.uploadStatus = UploadStatus::verifiedLive;
        project = placeApp(h, atlas, historyOf({live}));
    }

    SheetHost host;
    ScreenHarness h;
    Project project;
};

TEST_F(ReleaseSheetTextsTest, AVersionOverSixtyFourCharactersSaysWhyAndTheTitleStaysOnTheSheet) {
    const auto made =
        ReleaseSheetController::make(h.context(), project.id, std::nullopt, std::nullopt, std::nullopt, GitState{});
    ReleaseSheetController& sheet = *made;
    host.present(sheet);
    settle(h);
    click(find<QPushButton>(sheet, "changeButton"));
    click(find<QPushButton>(sheet, "pill3"));
    auto* field = find<QLineEdit>(sheet, "customField");
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QString(70, QLatin1Char('1')));
    settle(h);
    EXPECT_FALSE(find<QPushButton>(sheet, "releaseButton")->isEnabled());
    EXPECT_TRUE(shows(sheet, "errorLabel"));
    EXPECT_FALSE(textOf(sheet, "errorLabel").empty()) << "a disabled Build & Release says why";
    expectWholeLayout(sheet, "release-sheet-long-version");
}

TEST_F(ReleaseSheetTextsTest, ATrackTitleKeepsTheButtonsPadding) {
    const auto made = ReleaseSheetController::make(h.context(), project.id, std::nullopt, std::nullopt,
                                                   project.tracks->front().id, GitState{});
    ReleaseSheetController& sheet = *made;
    host.present(sheet);
    settle(h);
    auto* release = find<QPushButton>(sheet, "releaseButton");
    EXPECT_EQ(release->text().toStdString(), "Build && Release to Beta");
    const int text = release->fontMetrics().horizontalAdvance(QStringLiteral("Build & Release to Beta"));
    EXPECT_GE(release->width() - text, 2 * 14) << "14 points of padding on each side, as for the shorter title";
    expectWholeLayout(sheet, "release-sheet-track");
}

} // namespace
} // namespace qm::testing

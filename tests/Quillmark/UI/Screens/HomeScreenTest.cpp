/*
 * Drives the home screen of one app through a harness and checks what it shows, what its buttons
 * ask for and how much of it is made again. A test stores a project, puts a release history into
 * the observable state, builds the controller from the harness's context and runs the queue until
 * idle, because changes reach the widgets through that queue. Texts and widgets are then looked up
 * by name. Clicks end up either in the recording coordinator or as a new current screen in the
 * state, and time moves when a test advances the clock and runs the scheduler.
 */
#include "Quillmark/UI/Screens/HomeViewController.hpp"
#include "ScreensTestSupport.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QPushButton>
#include <QTest>

namespace qm::testing {
namespace {

class HomeScreenTest : public ::testing::Test {
protected:
    // Takes its release by value, so the caller's stays unmarked. A release that doesn't pass
    // through here counts as staged in these tests and gets the "isn't live yet" texts.
    static Release live(Release release) {
        release.uploadStatus = UploadStatus::verifiedLive;
        return release;
    }

    // The dot reaches the harness's own tools (queue, scheduler, clock, coordinator), the arrow
    // the state that the screen observes. GoogleTest makes a new fixture for each test, so calls
    // and histories don't carry over.
    ScreenHarness h;
};

TEST_F(HomeScreenTest, TheNextReleaseOfAnAppWithoutTracks) {
    const Project project = placeApp(h, screenProject());
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({live(screenRelease(project, "1.4.2", "40"))}); });
    HomeViewController screen(h.context(), project.id);
    // Without this run the texts below could be read before the changes have reached the widgets.
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(screen, "appName"), "Atlas");
    EXPECT_EQ(textOf(screen, "statusLine"), "1.4.2 is live \u00B7 ready for the next release");
    // Qt reads a single & in a button's text as the mark of a shortcut letter, so a visible one is
    // doubled. The version is the live one with its last part raised by one: 1.4.2 gives 1.4.3.
    EXPECT_EQ(textOf(screen, "releaseNextButton"), "Build && Release 1.4.3");
    EXPECT_EQ(findAll(screen, "releaseRow").size(), 1u);
    EXPECT_TRUE(find(screen, "footer") != nullptr);
    EXPECT_EQ(textOf(screen, "simulatedText"), "\u00B7 Apple is simulated");
    picture(screen, "home-next-up", QSize(760, 760));

    // The key is the menu's Release… (the road tests press it in the main window); the tooltip names it as the
    // desktop writes it.
    EXPECT_EQ(find<QPushButton>(screen, "releaseNextButton")->toolTip(),
              kit::plainToolTip(QStringLiteral("Build & Release 1.4.3 (Ctrl+R)")));
    QTest::mouseClick(find<QPushButton>(screen, "releaseNextButton"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(screen, "seeAllButton"), Qt::LeftButton);
    EXPECT_EQ(h.coordinator.names(), (std::vector<std::string>{"startRelease", "showHistory"}));
    // An app without tracks starts its release with an empty track.
    EXPECT_FALSE(h.coordinator.calls[0].track);
    EXPECT_EQ(h.coordinator.calls[1].projectID, project.id);
}

TEST_F(HomeScreenTest, TheFootersRelativeTimeStaysTrueWhileItShows) {
    Project project = screenProject();
    // Measured from the harness's clock rather than the system's, so the age is exactly 5 seconds
    // at the first reading.
    project.lastCheckedAt = time::toTimestamp(h.clock->now()) - std::chrono::seconds(5);
    project = placeApp(h, project);
    HomeViewController screen(h.context(), project.id);
    h.queue.runUntilIdle();
    const auto footer = [&] { return textOf(screen, "footerText"); };
    EXPECT_EQ(footer(), "Signing, notarization, and Sparkle all checked 5 seconds ago");
    h.clock->advance(std::chrono::seconds(10));
    // The refresh the footer has scheduled brings the new text: 5 + 10 seconds reads as 15. It
    // must also schedule its successor, or the later steps would keep showing this text.
    h.scheduler.runDue();
    EXPECT_EQ(footer(), "Signing, notarization, and Sparkle all checked 15 seconds ago");
    h.clock->advance(std::chrono::minutes(2));
    h.scheduler.runDue();
    // The age is now 135 seconds, and the text keeps just the largest unit: 2 minutes.
    EXPECT_EQ(footer(), "Signing, notarization, and Sparkle all checked 2 minutes ago");
    h.clock->advance(std::chrono::hours(3));
    h.scheduler.runDue();
    EXPECT_EQ(footer(), "Signing, notarization, and Sparkle all checked 3 hours ago");
    // A refresh that left its predecessor waiting would push this count up with each step.
    EXPECT_EQ(h.scheduler.pending(), 1u) << "one refresh waits at a time";

    // Checked again: the new time counts from now, not by the hour the old one waited for.
    project.lastCheckedAt = time::toTimestamp(h.clock->now());
    // With the age in hours the waiting refresh is far off. Saving the project has to replace it
    // with an early one, or nothing would be due 2 seconds from now.
    h.run(h->saveProject(project));
    h.queue.runUntilIdle();
    h.clock->advance(std::chrono::seconds(2));
    h.scheduler.runDue();
    EXPECT_EQ(footer(), "Signing, notarization, and Sparkle all checked 2 seconds ago");
}

TEST_F(HomeScreenTest, AStagedReleaseOfAnAppWithoutTracksIsTheCard) {
    const Project project = placeApp(h, screenProject());
    const Release staged = screenRelease(project, "1.5", "50");
    h->histories.mutate([&](auto& all) {
        all[project.id] = historyOf({staged, live(screenRelease(project, "1.4.2", "40"))});
    });
    HomeViewController screen(h.context(), project.id);
    h.queue.runUntilIdle();
    auto* card = find<kit::ProblemCardView>(screen, "stagedCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->problem().title, "Atlas 1.5 isn't live yet");
    // The staged release takes the place of the offer to build the next one, even though 1.4.2 is
    // live beneath it.
    EXPECT_EQ(find(screen, "releaseNextButton"), nullptr);
    picture(screen, "home-staged", QSize(760, 760));

    QTest::mouseClick(card->secondaryButton(), Qt::LeftButton);
    // Stops the test here if the click went unrecorded, since the next lines index the first call.
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    EXPECT_EQ(h.coordinator.calls[0].name, "cancelStagedRelease");
    EXPECT_EQ(h.coordinator.calls[0].release->id, staged.id);
    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    // Uploading goes through the state's current screen, not through the coordinator as cancelling
    // does.
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(staged.id));
}

TEST_F(HomeScreenTest, AnAppWithTracksHasARowPerFeed) {
    Project atlas = screenProject();
    const Track beta = channelTrack();
    atlas.tracks = std::vector<Track>{beta};
    const Project project = placeApp(h, atlas);
    const Release stagedStable = screenRelease(project, "1.5", "50");
    h->histories.mutate([&](auto& all) {
        all[project.id] = historyOf({stagedStable, live(screenRelease(project, "1.4.2", "40")),
                                     live(screenRelease(project, "1.4b", "30", beta))});
    });
    // A feed key without a track stands for the Stable feed, so one notice is expected and none
    // for the beta track.
    h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{project.id, std::nullopt}); });
    HomeViewController screen(h.context(), project.id);
    h.queue.runUntilIdle();
    ASSERT_TRUE(find(screen, "tracksSection") != nullptr);
    // With tracks, a staged release shows in its feed's row instead of as a card of its own.
    EXPECT_EQ(find(screen, "stagedCard"), nullptr);
    EXPECT_EQ(textOf(screen, "trackHeadline"), "1.5 isn't live yet");
    EXPECT_TRUE(find(screen, "staleLink") != nullptr);
    EXPECT_EQ(findAll(screen, "feedNotice").size(), 1u);
    picture(screen, "home-tracks", QSize(760, 1000));

    QTest::mouseClick(find<QPushButton>(screen, "releaseTrackButton"), Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    // Stable's row offers the upload of 1.5, so the release button found here belongs to the beta
    // track, whose 1.4b is live.
    EXPECT_EQ(h.coordinator.calls[0].track, beta.id);
    QTest::mouseClick(find<QPushButton>(screen, "uploadTrackButton"), Qt::LeftButton);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(stagedStable.id));
}

// In the narrowest window (820 wide less the sidebar) a staged track release keeps "12.4.1 isn't live yet" on one
// line with its buttons under it; with room, the buttons stand beside it.
TEST_F(HomeScreenTest, AStagedTrackReleaseKeepsItsHeadlineOnOneLineInTheNarrowestWindow) {
    Project atlas = screenProject();
    atlas.tracks = std::vector<Track>{channelTrack()};
    const Project project = placeApp(h, atlas);
    h->histories.mutate([&](auto& all) {
        all[project.id] =
            historyOf({screenRelease(project, "12.4.1", "50"), live(screenRelease(project, "12.4", "40"))});
    });
    HomeViewController screen(h.context(), project.id);
    screen.resize(560, 550);
    // Qt lays out a widget's children when it is shown; the heights and positions measured below
    // depend on that.
    screen.show();
    h.queue.runUntilIdle();
    auto* headline = find<QLabel>(screen, "trackHeadline");
    auto* upload = find<QPushButton>(screen, "uploadTrackButton");
    ASSERT_NE(headline, nullptr);
    ASSERT_NE(upload, nullptr);
    // Positions are mapped to the screen because a widget's own y counts from its parent, and the
    // two may have different parents.
    const auto top = [&](QWidget* widget) { return widget->mapTo(&screen, QPoint(0, 0)).y(); };
    // Less than two line spacings leaves room for a margin but not for a second line.
    EXPECT_LT(headline->height(), 2 * headline->fontMetrics().lineSpacing())
        << "the headline takes " << headline->height() << " points in a column " << headline->width() << " wide";
    EXPECT_GE(top(upload), top(headline) + headline->height()) << "the buttons go under the texts";
    expectWholeLayout(screen, "home-tracks-narrowest");

    screen.resize(900, 700);
    h.queue.runUntilIdle();
    // Qt may post layout work as events after a resize, so they are delivered before the positions
    // are read again.
    QApplication::processEvents();
    EXPECT_LT(top(upload), top(headline) + headline->height()) << "with room, the buttons stand beside the texts";
}

TEST_F(HomeScreenTest, AReadinessProblemHidesTheRestOfTheWork) {
    Project atlas = screenProject();
    atlas.readiness = Readiness::needsSetup();
    const Project project = placeApp(h, atlas);
    HomeViewController screen(h.context(), project.id);
    h.queue.runUntilIdle();
    auto* card = find<kit::ProblemCardView>(screen, "readinessCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->problem().title, "Atlas needs Sparkle setup");
    EXPECT_EQ(find(screen, "footer"), nullptr);
    // The releases part stays under a readiness problem and shows its empty text, as no history
    // was given.
    EXPECT_EQ(textOf(screen, "noReleases"), "No releases yet. Your first one shows up here.");
    picture(screen, "home-problem", QSize(760, 700));
    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    EXPECT_EQ(h.coordinator.calls[0].action, Problem::Action::setUp);
}

TEST_F(HomeScreenTest, TheColumnIsRebuiltOnlyWhenItsKeyChanges) {
    const Project project = placeApp(h, screenProject());
    HomeViewController screen(h.context(), project.id);
    h.queue.runUntilIdle();
    ASSERT_EQ(screen.rebuilds(), 1);

    // Another app's history, a job elsewhere, the clock and an equal history re-render without a rebuild.
    h->histories.mutate([&](auto& all) { all[Uuid::random()] = historyOf({}); });
    h->histories.mutate([](auto&) {});
    // This is the observed time in the state, not the harness's clock that other tests advance.
    h->clock = h->clock.get() + std::chrono::seconds(30);
    h.queue.runUntilIdle();
    EXPECT_EQ(screen.rebuilds(), 1);
    // Proves that the changes did reach the screen; otherwise an unchanged rebuild count would
    // mean nothing. It is a lower bound because several changes may share one render.
    EXPECT_GE(screen.renders(), 2);

    // A release of its own, a feed to update and a settings change each rebuild it.
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({screenRelease(project, "1.0", "10")}); });
    // The queue runs after each change, so that two of them can't be merged into one rebuild and
    // upset the count.
    h.queue.runUntilIdle();
    EXPECT_EQ(screen.rebuilds(), 2);
    h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{project.id, std::nullopt}); });
    h.queue.runUntilIdle();
    EXPECT_EQ(screen.rebuilds(), 3);
    h->settingsRevision = h->settingsRevision.get() + 1;
    h.queue.runUntilIdle();
    EXPECT_EQ(screen.rebuilds(), 4);
}

TEST_F(HomeScreenTest, OnlyThePartsWhoseContentChangedAreMadeAgain) {
    using Section = HomeViewController::Section;
    const Project project = placeApp(h, screenProject());
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({live(screenRelease(project, "1.0", "10"))}); });
    HomeViewController screen(h.context(), project.id);
    h.queue.runUntilIdle();
    // Reads the counters in the order header, attention, notices, releases, footer; the expected
    // lists below follow it.
    const auto builds = [&] {
        std::vector<int> counts;
        for (Section s : {Section::header, Section::attention, Section::notices, Section::releases, Section::footer})
            counts.push_back(screen.sectionBuilds(s));
        return counts;
    };
    ASSERT_EQ(builds(), (std::vector<int>{1, 1, 1, 1, 1}));
    // The addresses are kept to show later that a part is the same widget, not an equal one made
    // anew.
    QWidget* header = find(screen, "header");
    QWidget* card = find(screen, "nextUpCard");
    QWidget* releases = find(screen, "fullWidth");

    // A feed to stage again: its notice appears, and the rest stays as it is.
    h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{project.id, std::nullopt}); });
    h.queue.runUntilIdle();
    EXPECT_EQ(builds(), (std::vector<int>{1, 1, 2, 1, 1}));
    EXPECT_EQ(find(screen, "header"), header);
    EXPECT_EQ(find(screen, "nextUpCard"), card);
    EXPECT_EQ(find(screen, "fullWidth"), releases);
    QWidget* notice = find(screen, "feedNotice");
    ASSERT_NE(notice, nullptr);

    // A release of its own: the status line, the next version and the list change; the notice stays.
    h->histories.mutate([&](auto& all) {
        // Goes in at the front, as the histories here list the newest release first.
        all[project.id].releases.insert(all[project.id].releases.begin(), live(screenRelease(project, "1.1", "11")));
    });
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(screen, "statusLine"), "1.1 is live \u00B7 ready for the next release");
    EXPECT_EQ(textOf(screen, "releaseNextButton"), "Build && Release 1.2");
    EXPECT_EQ(findAll(screen, "releaseRow").size(), 2u);
    EXPECT_EQ(find(screen, "feedNotice"), notice);
    // Header, attention and releases go from 1 to 2. The notices' 2 dates from the feed change
    // before, and the footer still has its first build.
    EXPECT_EQ(builds(), (std::vector<int>{2, 2, 2, 2, 1}));
    picture(screen, "home-after-own-release", QSize(760, 760));
}

// Qt orders children and tab stops by creation unless told otherwise, so a header made again would
// come after the footer for the keyboard and for screen readers. The parts have to be put back
// into their places.
TEST_F(HomeScreenTest, PartsMadeAgainAreHeardAndReachedInTheirPlaces) {
    using Section = HomeViewController::Section;
    const Project project = placeApp(h, screenProject());
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({live(screenRelease(project, "1.0", "10"))}); });
    HomeViewController screen(h.context(), project.id);
    screen.resize(760, 760);
    screen.show();
    h.queue.runUntilIdle();

    // A release of its own makes the header, the card and the list again, below the notice and the footer that stay.
    h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{project.id, std::nullopt}); });
    // Running the queue here makes the notice before the second header exists, so the newer header
    // has to go in ahead of an older part.
    h.queue.runUntilIdle();
    h->histories.mutate([&](auto& all) {
        all[project.id].releases.insert(all[project.id].releases.begin(), live(screenRelease(project, "1.1", "11")));
    });
    h.queue.runUntilIdle();
    // Both conditions give the layout check its point: a mix of remade and kept parts. Had all
    // been remade together, creation order alone could be right.
    ASSERT_EQ(screen.sectionBuilds(Section::header), 2);
    ASSERT_EQ(screen.sectionBuilds(Section::footer), 1);
    expectWholeLayout(screen, "home-parts-made-again");
}

} // namespace
} // namespace qm::testing

/*
 * Drives the progress screen with release jobs written straight into the model, and checks what it
 * shows and where its buttons lead. The fixture builds a job for its project, stores it and drains
 * the queue; a screen is then opened with that project's and job's ids. Most tests go on to change
 * the model, its clock or its logs, or press a button, then drain the queue again before they read
 * the widgets. Presses are followed to the recorded coordinator calls, the dialogs or the
 * project's current screen. The last test instead runs a simulated release through to the upload
 * screen.
 */
#include "Quillmark/UI/Screens/ProgressViewController.hpp"
#include "Quillmark/UI/Screens/UploadViewController.hpp"
#include "ScreensTestSupport.hpp"

#include "Quillmark/Model/ReleaseRoad.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Support/AccessCheck.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <set>

namespace qm::testing {
namespace {

using namespace std::chrono_literals;

// Tests share no state: GoogleTest makes a new fixture, and so a new harness and project, for each
// one.
class ProgressScreenTest : public ::testing::Test {
protected:
    // Builds a job that stands at the given stage without having run the earlier ones. It exists
    // only in the test until put() stores it, so a test can first add a problem, an overlay or log
    // lines.
    ReleaseJob jobAt(JobStage stage) {
        ReleaseJob job(Uuid::random(), project.id, "2.1", "40", "Notes", NotesFormat::markdown, std::nullopt,
                       ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
        job.stage = stage;
        // The job skips straight to its stage, so the start of the first one is filled in by hand,
        // with the job's own creation time.
        job.stageStartedAt[JobStage::preparing] = job.createdAt;
        return job;
    }

    // Stores a copy under the job's id, so a second put of the same job replaces the first, while
    // changes to the test's own job reach the model only with another put. Draining the queue lets
    // an open screen react before the test reads it.
    void put(const ReleaseJob& job) {
        h->jobs.mutate([&](std::map<Uuid, ReleaseJob>& all) { all[job.id] = job; });
        h.queue.runUntilIdle();
    }

    // Only the title differs between callers; the message, details and two actions are fixed, and
    // a test that needs other actions overwrites them before it stores the job.
    static Problem problemTitled(std::string title) {
        Problem problem;
        problem.title = std::move(title);
        problem.message = "Xcode stopped at an error in ContentView.swift.";
        problem.mainAction = Problem::Action::openInXcode;
        problem.secondaryAction = Problem::Action::tryAgain;
        problem.details = "ContentView.swift:12: error: cannot find 'x' in scope";
        return problem;
    }

    // Must stay above project: members are initialized in the order of declaration, and placeApp
    // needs a finished harness.
    ScreenHarness h;
    Project project = placeApp(h, screenProject());
};

// Opens a fresh screen for one job after another and compares it with a row of expectations, for
// what must be missing as well as for what must show.
TEST_F(ProgressScreenTest, EachMomentShowsItsHeadlineAndButtons) {
    struct Case {
        std::string picture;
        ReleaseJob job;
        std::string title;
        // Whether a subtitle is visible; its wording isn't compared here.
        bool subtitle;
        std::vector<const char*> buttons;
        // The cancel button's text, or nullopt where the button must not show at all, as for a
        // completed or discarded release.
        std::optional<std::string> cancel;
        bool problemCard;
    };
    ReleaseJob failed = jobAt(JobStage::buildFailed);
    failed.problem = problemTitled("Xcode couldn't build Atlas");
    // The stage stays at submitting and the overlay alone makes the moment: the row expects the
    // title "Waiting to reach Apple" and no problem card, though the overlay carries a problem.
    ReleaseJob retrying = jobAt(JobStage::submitting);
    retrying.overlay =
        JobOverlay::retrying(problemTitled("No connection"), 1, h->clock.get() + std::chrono::milliseconds(12'400));
    ReleaseJob waiting = jobAt(JobStage::waitingForApple);
    waiting.submittedAt = h->clock.get() - 3min;
    const std::vector<Case> cases{
        {"working", jobAt(JobStage::archiving), "Building Atlas 2.1", true, {"detailsToggle"}, "Cancel Release", false},
        {"waiting",
         waiting,
         "Apple is checking Atlas 2.1",
         true,
         {"checkNowButton", "detailsToggle"},
         "Discard Release",
         false},
        {"retrying", retrying, "Waiting to reach Apple", true, {"detailsToggle"}, "Cancel Release", false},
        {"problem", failed, "Atlas 2.1", false, {"detailsToggle"}, "Cancel Release", true},
        {"stopped-waiting",
         jobAt(JobStage::stoppedWaiting),
         "Stopped waiting for Apple",
         true,
         {"continueWaitingButton", "detailsToggle"},
         "Discard Release",
         false},
        {"completed",
         jobAt(JobStage::completed),
         "Atlas 2.1 is ready to upload",
         true,
         {"uploadFilesButton"},
         std::nullopt,
         false},
        {"discarded", jobAt(JobStage::discarded), "Release discarded", false, {"detailsToggle"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        put(c.job);
        // Opened after the job is stored, since the screen gets only ids and has to find the job
        // in the model. Earlier rows' jobs stay there, but each has a random id of its own, so
        // they don't mix.
        ProgressViewController screen(h.context(), project.id, c.job.id);
        h.queue.runUntilIdle();
        EXPECT_EQ(textOf(screen, "titleLabel"), c.title);
        EXPECT_EQ(shows(screen, "subtitle"), c.subtitle);
        for (const char* button : {"checkNowButton", "continueWaitingButton", "uploadFilesButton", "detailsToggle"}) {
            // The string_view makes the comparison go by characters; two const char pointers would
            // be compared by address.
            const bool wanted =
                std::find(c.buttons.begin(), c.buttons.end(), std::string_view(button)) != c.buttons.end();
            // A button that doesn't belong to the moment must not exist at all, which is stricter
            // than being hidden. The subtitle and the cancel button are checked for visibility
            // instead.
            EXPECT_EQ(find(screen, button) != nullptr, wanted) << button;
        }
        EXPECT_EQ(shows(screen, "cancelButton"), c.cancel.has_value());
        if (c.cancel) {
            EXPECT_EQ(textOf(screen, "cancelButton"), *c.cancel);
        }
        EXPECT_EQ(find(screen, "problemCard") != nullptr, c.problemCard);
        picture(screen, "progress-" + c.picture);
    }
}

// As the release moves, each rebuild leaves the keyboard on a named control that shows its focus mark: the button
// of the moment, else the ring while nothing can be pressed, never the screen itself.
TEST_F(ProgressScreenTest, TheKeyboardRestsOnTheButtonOfTheMomentElseOnTheRing) {
    ReleaseJob job = jobAt(JobStage::submitting);
    put(job);
    QWidget window; // the screen in the main window
    // The layout gives the screen to the window as its child, so the window deletes it; the test
    // keeps a plain pointer.
    auto* screen = new ProgressViewController(h.context(), project.id, job.id);
    (new QVBoxLayout(&window))->addWidget(screen);
    window.resize(760, 640);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Keyboard focus takes effect only in an active window, so the test stops here if the window
    // doesn't become one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    h.queue.runUntilIdle();
    find(*screen, "detailsToggle")->setFocus(Qt::TabFocusReason); // where a person left it while it built

    const struct {
        JobStage stage;
        const char* resting;
    } steps[] = {{JobStage::waitingForApple, "checkNowButton"},
                 {JobStage::stapling, "ring"},
                 {JobStage::writingAppcast, "ring"},
                 {JobStage::completed, "uploadFilesButton"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(plainName(step.stage)));
        // The same job moves on under the same id, so one screen is rebuilt throughout and each
        // step starts from the focus the step before left behind.
        job.stage = step.stage;
        put(job);
        // put() drains only the harness's queue; events that Qt has posted meanwhile are delivered
        // here, before the focus is read.
        QCoreApplication::sendPostedEvents();
        for (const std::string& problem : restingFocusProblems(window))
            ADD_FAILURE() << problem;
        ASSERT_NE(window.focusWidget(), nullptr);
        EXPECT_EQ(window.focusWidget()->objectName().toStdString(), step.resting);
    }
}

// The wait is worked out from the clock and can turn negative: with the attempt due at 2s and the
// clock moved on by 5s, 3s overdue has to read as "0s".
TEST_F(ProgressScreenTest, TheRetryCountdownNeverGoesBelowZero) {
    ReleaseJob job = jobAt(JobStage::waitingForApple);
    job.overlay = JobOverlay::retrying(problemTitled("No connection"), 3, h->clock.get() + 2s);
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(screen, "subtitle"),
              "Quillmark can't reach Apple right now. It tries again in 2s \u2014 nothing needs you.");
    // The clock passes the next attempt before the engine has retried.
    h->clock = h->clock.get() + 5s;
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(screen, "subtitle"),
              "Quillmark can't reach Apple right now. It tries again in 0s \u2014 nothing needs you.");
    // A retry carries a problem too, but the ring must not mark it as one while nothing is asked
    // of the user.
    EXPECT_FALSE(find<kit::ProgressRingView>(screen, "ring")->isProblem());
}

// Uses the screen's own build counters to tell a kept view from one that was replaced by an equal
// one. Rebuilding needlessly would replace buttons while someone may be using them.
TEST_F(ProgressScreenTest, TheProblemCardAndButtonsAreBuiltOnlyWhenTheyChange) {
    ReleaseJob job = jobAt(JobStage::notarizationRejected);
    job.problem = problemTitled("Apple didn't notarize Atlas 2.1");
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    h.queue.runUntilIdle();
    // Opening the screen counts as the first build, so 1 is the baseline for the counts below.
    ASSERT_EQ(screen.problemBuilds(), 1);
    ASSERT_EQ(screen.actionBuilds(), 1);

    // The clock, new log lines and a job change that keeps stage and problem rebuild neither.
    h->clock = h->clock.get() + 30s;
    h->liveLogs.mutate([&](auto& all) { all[job.id].push_back({h->clock.get(), "Asked Apple", std::nullopt}); });
    job.updatedAt = h->clock.get();
    put(job);
    EXPECT_EQ(screen.problemBuilds(), 1);
    EXPECT_EQ(screen.actionBuilds(), 1);

    // The card's buttons reach the coordinator with the job as it is when pressed.
    job.retryCount = 7;
    // The card was built when the count still had its earlier value, so the 7 expected below
    // arrives only if the press looks the job up again instead of sending a copy kept from the
    // build.
    put(job);
    auto* card = find<kit::ProblemCardView>(screen, "problemCard");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->secondaryButton(), Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    EXPECT_EQ(h.coordinator.calls[0].name, "perform");
    EXPECT_EQ(h.coordinator.calls[0].action, Problem::Action::tryAgain);
    EXPECT_EQ(h.coordinator.calls[0].job->retryCount, 7);
    EXPECT_EQ(h.coordinator.calls[0].projectID, project.id);

    // A new problem is a new card.
    job.problem->title = "Apple found a problem again";
    put(job);
    // One build on opening and one for the new title make 2, which also shows that the retry count
    // stored above didn't rebuild the card. The card pointer from before must not be used after
    // this.
    EXPECT_EQ(screen.problemBuilds(), 2);
}

// The card and the screen both have something to unfold, and the test checks that the two toggles
// keep separate states and names.
TEST_F(ProgressScreenTest, AFailedReleaseOffersTheFailuresDetailsOnce) {
    ReleaseJob job = jobAt(JobStage::failed);
    Problem failed;
    failed.kind = Problem::Kind::finalCheckFailed;
    failed.title = "A final check of Atlas failed";
    failed.message = "Apple approved it, but Quillmark's last checks didn't pass, so nothing was released. Start over "
                     "with the same version.";
    // Show Details is the card's main action here, so the card needs no further button for the
    // same text; the list of titles below has to hold exactly these two.
    failed.mainAction = Problem::Action::showDetails;
    failed.secondaryAction = Problem::Action::startOver;
    failed.details = "stapler: The validate action failed! Error 65.";
    job.problem = failed;
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    h.queue.runUntilIdle();
    auto* card = find<kit::ProblemCardView>(screen, "problemCard");
    ASSERT_NE(card, nullptr);
    QStringList titles;
    for (const QPushButton* button : card->findChildren<QPushButton*>())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{"Show Details", "Start Over"}));
    picture(screen, "progress-failed");
    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    EXPECT_TRUE(card->isUnfolded());
    // Unfolding is the card's own business: unlike Try Again or Continue Release, the press
    // doesn't reach the coordinator.
    EXPECT_TRUE(h.coordinator.calls.empty());

    // The card's button says what it does now, and the screen's own toggle below it is about the log.
    EXPECT_EQ(card->mainButton()->text().toStdString(), "Hide Details");
    EXPECT_EQ(textOf(screen, "detailsToggle"), "Show Log");
    QTest::mouseClick(find<QPushButton>(screen, "detailsToggle"), Qt::LeftButton);
    EXPECT_EQ(textOf(screen, "detailsToggle"), "Hide Log");
    EXPECT_EQ(card->mainButton()->text().toStdString(), "Hide Details");
    picture(screen, "progress-failed-unfolded", QSize(760, 1100));
    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    EXPECT_FALSE(card->isUnfolded());
    EXPECT_EQ(card->mainButton()->text().toStdString(), "Show Details");
    QTest::mouseClick(find<QPushButton>(screen, "detailsToggle"), Qt::LeftButton);
    EXPECT_EQ(textOf(screen, "detailsToggle"), "Show Log");
}

// The button is switched off and on in place by the job's id in continuingJobs, without a new
// card.
TEST_F(ProgressScreenTest, ContinueReleaseWaitsWhileAContinueIsOnItsWay) {
    ReleaseJob job = jobAt(JobStage::preparing);
    Problem updater = problemTitled("Atlas doesn't seem to start Sparkle");
    updater.mainAction = Problem::Action::addUpdaterFile;
    updater.secondaryAction = Problem::Action::continueRelease;
    // The job isn't at a failed stage: it is still preparing, and the overlay holds the problem
    // that stops it for the user.
    job.overlay = JobOverlay::needsUserAction(updater);
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    h.queue.runUntilIdle();
    auto* card = find<kit::ProblemCardView>(screen, "problemCard");
    ASSERT_NE(card, nullptr);
    // Kept for the whole test, which works only as long as the card isn't rebuilt; the build count
    // of 1 at the end confirms that.
    QPushButton* continueButton = card->secondaryButton();
    ASSERT_NE(continueButton, nullptr);
    EXPECT_EQ(continueButton->text().toStdString(), "Continue Release");
    EXPECT_TRUE(continueButton->isEnabled());

    // Pressed: the continue is on its way (the model marks it), and a second press reaches nothing.
    QTest::mouseClick(continueButton, Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    EXPECT_EQ(h.coordinator.calls[0].action, Problem::Action::continueRelease);
    // The coordinator here records the press, so the test itself marks the job as continuing.
    h->continuingJobs.mutate([&](std::set<Uuid>& all) { all.insert(job.id); });
    h.queue.runUntilIdle();
    EXPECT_FALSE(continueButton->isEnabled());
    EXPECT_TRUE(card->mainButton()->isEnabled()) << "only Continue Release waits";
    QTest::mouseClick(continueButton, Qt::LeftButton);
    // The count is still 1: clicking a disabled button sends nothing.
    EXPECT_EQ(h.coordinator.calls.size(), 1u);

    // A continue that ended with the release still stopped there (the save failed): the button is back.
    h->continuingJobs.mutate([&](std::set<Uuid>& all) { all.erase(job.id); });
    h.queue.runUntilIdle();
    EXPECT_EQ(screen.problemBuilds(), 1);
    EXPECT_TRUE(continueButton->isEnabled());
}

TEST_F(ProgressScreenTest, TheDetailsShowEveryStageAndTheLogAsItComes) {
    ReleaseJob job = jobAt(JobStage::archiving);
    // This line is stored with the job, while the streamed one further down goes into liveLogs;
    // the details have to show both.
    job.log = {{h->clock.get(), "Checked the project", JobStage::preparing}};
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    h.queue.runUntilIdle();
    EXPECT_FALSE(shows(screen, "detailsHolder"));

    QTest::mouseClick(find<QPushButton>(screen, "detailsToggle"), Qt::LeftButton);
    EXPECT_EQ(textOf(screen, "detailsToggle"), "Hide Log");
    ASSERT_TRUE(shows(screen, "detailsHolder"));
    auto* log = find<kit::DetailsTextView>(screen, "detailsLog");
    ASSERT_NE(log, nullptr);
    EXPECT_NE(log->text().indexOf(QStringLiteral("Apple is simulated")), -1);
    EXPECT_NE(log->text().indexOf(QStringLiteral("Checked the project")), -1);

    // A streamed line shows while the details are open.
    h->liveLogs.mutate([&](auto& all) { all[job.id].push_back({h->clock.get() + 1s, "Archiving", std::nullopt}); });
    h.queue.runUntilIdle();
    EXPECT_NE(log->text().indexOf(QStringLiteral("Archiving")), -1);
    picture(screen, "progress-details", QSize(760, 900));

    // Closing hides them; opening again uses the same views.
    QTest::mouseClick(find<QPushButton>(screen, "detailsToggle"), Qt::LeftButton);
    EXPECT_FALSE(shows(screen, "detailsHolder"));
    QTest::mouseClick(find<QPushButton>(screen, "detailsToggle"), Qt::LeftButton);
    // The same pointer as before means the log view was kept through closing and opening, not made
    // anew.
    EXPECT_EQ(find<kit::DetailsTextView>(screen, "detailsLog"), log);
}

// Answers the question twice, first to keep the release and then to discard it, to show that the
// press alone discards nothing.
TEST_F(ProgressScreenTest, CancellingAsksFirstAndTheAnswerDiscards) {
    ReleaseJob job = jobAt(JobStage::waitingForApple);
    // Goes with the end of the expected question, which says that the version stays written in the
    // project.
    job.versionWrittenToProject = true;
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    screen.show();
    h.queue.runUntilIdle();
    QTest::mouseClick(find<QPushButton>(screen, "cancelButton"), Qt::LeftButton);
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    // A reference into the list of alerts, so it is read in full before the second press adds
    // another one.
    const AlertRequest& asked = h.dialogs.alerts[0].request;
    EXPECT_EQ(asked.messageText, "Discard this release?");
    EXPECT_EQ(asked.informativeText, "2.1 is already at Apple; discarding stops waiting for it. Nothing is "
                                     "published, and the version stays written in the project.");
    ASSERT_EQ(asked.buttons.size(), 2u);
    EXPECT_EQ(asked.buttons[0].title, "Discard");
    EXPECT_TRUE(asked.buttons[0].destructive);
    EXPECT_EQ(asked.buttons[1].title, "Keep Going");

    // "Keep Going" changes nothing; "Discard" has the model discard it and go home.
    h.dialogs.answerAlert(0, AlertAnswer{1u, {}, false});
    // The first number picks the alert, the one in the answer picks its button: 1 is "Keep Going"
    // here, and 0 is "Discard" in the second alert.
    h.queue.runUntilIdle();
    EXPECT_NE(h->screen(project.id), ProjectScreen::home());
    QTest::mouseClick(find<QPushButton>(screen, "cancelButton"), Qt::LeftButton);
    h.dialogs.answerAlert(1, AlertAnswer{0u, {}, false});
    // The discard finishes later than the answer, so the test runs until the model has a screen
    // stored for the project and only then compares it with home.
    ASSERT_TRUE(h.runUntil([&] { return h->screens.get().count(project.id) == 1; }));
    EXPECT_EQ(h->screen(project.id), ProjectScreen::home());
}

TEST_F(ProgressScreenTest, UploadFilesOpensTheUploadScreenAlsoByReturn) {
    const ReleaseJob job = jobAt(JobStage::completed);
    put(job);
    ProgressViewController screen(h.context(), project.id, job.id);
    screen.show();
    QApplication::setActiveWindow(&screen);
    h.queue.runUntilIdle();
    // The key goes to the screen itself, not to the button, so it is the screen that has to lead
    // Return to Upload Files.
    QTest::keyClick(&screen, Qt::Key_Return);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(job.id));
}

// Stands outside the fixture because it needs a connected project and a job made by a real start,
// not one placed in the model.
TEST(ProgressScreenRoadTest, ASimulatedReleaseShowsEachStageThenTheUploadScreen) {
    if (!standinsBuilt())
        GTEST_SKIP() << "the stand-in tools aren't built";
    ScreenHarness h;
    const Project project = connectPebble(h);
    h.run(h->load());
    h.run(h->startRelease(project.id, "1.1", std::nullopt, "Faster counting.", std::nullopt));
    // Starting the release has to have moved the project to a screen that names a job; the id is
    // taken from there.
    const auto jobID = *h->screen(project.id).jobID();

    ProgressViewController screen(h.context(), project.id, jobID);
    std::vector<std::string> headlines;
    std::vector<double> fractions;
    // Adds a headline only when it differs from the last one, so a stage sampled many times
    // appears once, but adds the ring's fraction at every sample.
    const auto watch = [&] {
        const std::string now = textOf(screen, "titleLabel");
        if (!now.empty() && (headlines.empty() || headlines.back() != now))
            headlines.push_back(now);
        fractions.push_back(find<kit::ProgressRingView>(screen, "ring")->fraction());
    };
    const ReleaseJob done = settleJob(h, jobID, watch);
    h.queue.runUntilIdle();
    // Samples once more after the queue is drained, so the finished state is in both lists even if
    // no earlier sample caught it.
    watch();
    ASSERT_EQ(done.stage, JobStage::completed) << (done.currentProblem() ? done.currentProblem()->title : "");

    // The stages in the order they ran; the quick ones may pass between two renders, the long ones never do.
    const std::vector<std::string> order{"Getting Pebble 1.1 ready",    "Building Pebble 1.1",
                                         "Sending Pebble 1.1 to Apple", "Apple is checking Pebble 1.1",
                                         "Signing and packaging",       "Pebble 1.1 is ready to upload"};
    // The search for a headline starts at the place of the one before, so skipping ahead passes
    // and going back fails. After "Apple is checking Pebble 1.1" at index 3, "Signing and
    // packaging" is found at 4, but "Building Pebble 1.1" at 1 would no longer be found.
    std::size_t at = 0;
    for (const std::string& seen : headlines) {
        const auto found = std::find(order.begin() + static_cast<long>(at), order.end(), seen);
        ASSERT_NE(found, order.end()) << "out of order or unknown: " << seen;
        at = static_cast<std::size_t>(found - order.begin());
    }
    for (const char* must : {"Building Pebble 1.1", "Apple is checking Pebble 1.1", "Pebble 1.1 is ready to upload"})
        EXPECT_NE(std::find(headlines.begin(), headlines.end(), must), headlines.end()) << must;
    // The ring may stand still between samples but must not run backwards, and it has to end
    // exactly full.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);

    // "Upload Files" takes the app to the upload screen of the release the job recorded.
    QTest::mouseClick(find<QPushButton>(screen, "uploadFilesButton"), Qt::LeftButton);
    ASSERT_EQ(h->screen(project.id), ProjectScreen::upload(jobID));
    // The screen can change before the release is available from the model, so the test waits for
    // it before opening the upload screen. It is looked up by the job's id.
    ASSERT_TRUE(h.runUntil([&] { return h->release(jobID, project.id).has_value(); }));
    UploadViewController upload(h.context(), project.id, UploadViewController::Content::release(jobID));
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(upload, "pageTitle"), "Put Pebble 1.1 on your host");
    picture(upload, "upload-after-release", QSize(760, 900));
}

} // namespace
} // namespace qm::testing

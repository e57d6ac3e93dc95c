/*
 * Pins down what the progress screen shows for a release job at a given moment. The small builders
 * put a job into a stage, with or without a problem or a retry, and the tests hand it to
 * ProgressScreenState::make or to the free functions for durations, stage rows, log text and the
 * cancel question. Time enters only as an argument or as stamps on the job, and these are set
 * relative to clock0, so the expected texts don't depend on when the tests run. A problem can sit
 * in the job itself or in its overlay, and several cases exist to tell the two apart.
 */
#include "Quillmark/ReleaseScreens/ProgressScreenState.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qm::screens {
namespace {

using namespace std::chrono_literals;
using Step = JobProgress::StepState;
using Action = ProgressAction;
using testing::english;

// The "now" of these tests. Countdowns and stage times are offsets from it, and its 10:00 is the
// hour the log test expects to read back, so moving it changes expected text there.
const Timestamp clock0 = time::parseIso8601("2025-06-01T10:00:00.000Z");

// Builds a job that has just the stage set. The version "2.1" given here is the one that the
// expected headlines and questions contain; the app name "Atlas" isn't part of the job and comes
// in through make.
ReleaseJob jobAt(JobStage stage) {
    ReleaseJob job(Uuid::random(), Uuid::random(), "2.1", "40", "Notes", NotesFormat::markdown, std::nullopt,
                   ArchiveFormat::zip, false, clock0 - 10min);
    // The stage is assigned directly, so a job can stand at a late stage without passing through
    // the earlier ones. Tests that depend on stage times, a resume stage or a written version must
    // set those themselves.
    job.stage = stage;
    return job;
}

// The kind matters to the tests as well as the title: "It stopped" with the kind buildFailed gives
// the key "It stopped\|buildFailed" in the render key test.
Problem problemTitled(std::string title, Problem::Kind kind = Problem::Kind::generic) {
    Problem problem;
    problem.kind = kind;
    problem.title = std::move(title);
    problem.message = "What happened.";
    problem.mainAction = Problem::Action::tryAgain;
    return problem;
}

// Stores the problem in the job itself, as the stages that end in failure have it here. Problems
// that interrupt a stage still in progress go into the overlay instead, as in retrying below.
ReleaseJob withProblem(JobStage stage, Problem::Kind kind) {
    ReleaseJob job = jobAt(stage);
    job.problem = problemTitled("It stopped", kind);
    return job;
}

// Keeps the stage and lays a retry over it. The offset counts from clock0 and may be negative,
// which makes an attempt that was already due.
ReleaseJob retrying(JobStage stage, std::chrono::milliseconds untilNext) {
    ReleaseJob job = jobAt(stage);
    job.overlay = JobOverlay::retrying(problemTitled("No connection", Problem::Kind::network), 2, clock0 + untilNext);
    return job;
}

// Runs one table of jobs through make and compares the visible parts of the screen. A new stage or
// a changed text needs its row here.
TEST(ProgressScreenStateTest, EachMomentOfAJobHasItsHeadlineButtonsAndPills) {
    struct Case {
        std::string name;
        ReleaseJob job;
        std::string title;
        std::optional<std::string> subtitle; ///< none: hidden
        std::vector<Action> actions;
        // Rows before the app is at Apple, through submitting, say "Cancel Release". From
        // waitingForApple on it is "Discard Release", and a completed or discarded job offers no
        // such button.
        std::optional<std::string> cancel; ///< none: hidden
        // In the rows that expect a card, the headline falls back to the app name and version and
        // the subtitle is hidden, so the card alone tells what happened.
        bool problemCard;
        // One pill each for building, Apple's check and signing. The second value is the same for
        // all three pills in a row and isn't simply "there is a card": a stopped wait shows its
        // problem card while its pills keep false.
        std::array<ProgressPill, 3> pills;
    };
    // Stopping the wait is tested with and without a problem. With one, the card does the
    // explaining; without one, the headline and subtitle do. Both offer continueWaiting and the
    // same pills.
    ReleaseJob stopped = jobAt(JobStage::stoppedWaiting);
    stopped.problem = problemTitled("You stopped waiting");
    // This problem lives in the overlay while the stage stays waitingForApple. The card appears
    // just as for a stored problem, and checkNow goes away, although a plain wait at the same
    // stage offers it.
    ReleaseJob waitingWithProblem = jobAt(JobStage::waitingForApple);
    waitingWithProblem.overlay = JobOverlay::needsUserAction(problemTitled("Apple wants you to sign in"));

    // Retry rows keep the buttons and pills of their stage and show no card, even though the
    // overlay carries a problem. Their countdown is in whole seconds: 12.5 s left reads "13s", and
    // an attempt due 5 s ago reads "0s" instead of a negative number.
    const std::vector<Case> cases{
        {"preparing",
         jobAt(JobStage::preparing),
         "Getting Atlas 2.1 ready",
         "Checking the project, your certificate, and your keys.",
         {Action::detailsToggle},
         "Cancel Release",
         false,
         {{{Step::current, false}, {Step::pending, false}, {Step::pending, false}}}},
        {"archiving",
         jobAt(JobStage::archiving),
         "Building Atlas 2.1",
         "Xcode is building and signing the app. Most of the wait comes next, at Apple.",
         {Action::detailsToggle},
         "Cancel Release",
         false,
         {{{Step::current, false}, {Step::pending, false}, {Step::pending, false}}}},
        {"build failed",
         withProblem(JobStage::buildFailed, Problem::Kind::buildFailed),
         "Atlas 2.1",
         std::nullopt,
         {Action::detailsToggle},
         "Cancel Release",
         true,
         {{{Step::current, true}, {Step::pending, true}, {Step::pending, true}}}},
        {"submitting",
         jobAt(JobStage::submitting),
         "Sending Atlas 2.1 to Apple",
         "Packaging the app for Apple's notary service.",
         {Action::detailsToggle},
         "Cancel Release",
         false,
         {{{Step::done, false}, {Step::current, false}, {Step::pending, false}}}},
        {"waiting for Apple",
         jobAt(JobStage::waitingForApple),
         "Apple is checking Atlas 2.1",
         "This usually takes a few minutes. You can close the window; you'll get a notification when it's done.",
         {Action::checkNow, Action::detailsToggle},
         "Discard Release",
         false,
         {{{Step::done, false}, {Step::current, false}, {Step::pending, false}}}},
        {"waiting for Apple with a problem",
         waitingWithProblem,
         "Atlas 2.1",
         std::nullopt,
         {Action::detailsToggle},
         "Discard Release",
         true,
         {{{Step::done, true}, {Step::current, true}, {Step::pending, true}}}},
        {"retrying while building",
         retrying(JobStage::archiving, 12'500ms),
         "Waiting to reach Apple",
         "Quillmark can't reach Apple right now. It tries again in 13s \u2014 nothing needs you.",
         {Action::detailsToggle},
         "Cancel Release",
         false,
         {{{Step::current, false}, {Step::pending, false}, {Step::pending, false}}}},
        {"retry already due",
         retrying(JobStage::waitingForApple, -5s),
         "Waiting to reach Apple",
         "Quillmark can't reach Apple right now. It tries again in 0s \u2014 nothing needs you.",
         {Action::checkNow, Action::detailsToggle},
         "Discard Release",
         false,
         {{{Step::done, false}, {Step::current, false}, {Step::pending, false}}}},
        {"stopped waiting",
         stopped,
         "Atlas 2.1",
         std::nullopt,
         {Action::continueWaiting, Action::detailsToggle},
         "Discard Release",
         true,
         {{{Step::done, false}, {Step::current, false}, {Step::pending, false}}}},
        {"stopped waiting without a problem",
         jobAt(JobStage::stoppedWaiting),
         "Stopped waiting for Apple",
         "Atlas 2.1 is still at Apple. Continue waiting to pick up where you left off.",
         {Action::continueWaiting, Action::detailsToggle},
         "Discard Release",
         false,
         {{{Step::done, false}, {Step::current, false}, {Step::pending, false}}}},
        {"rejected",
         withProblem(JobStage::notarizationRejected, Problem::Kind::notarizationRejected),
         "Atlas 2.1",
         std::nullopt,
         {Action::detailsToggle},
         "Discard Release",
         true,
         {{{Step::done, true}, {Step::current, true}, {Step::pending, true}}}},
        {"signing",
         jobAt(JobStage::sparkleSigning),
         "Signing and packaging",
         "Apple approved it. Signing the update and writing your feed.",
         {Action::detailsToggle},
         "Discard Release",
         false,
         {{{Step::done, false}, {Step::done, false}, {Step::current, false}}}},
        {"final check failed",
         withProblem(JobStage::failed, Problem::Kind::finalCheckFailed),
         "Atlas 2.1",
         std::nullopt,
         {Action::detailsToggle},
         "Discard Release",
         true,
         {{{Step::done, true}, {Step::done, true}, {Step::current, true}}}},
        {"completed",
         jobAt(JobStage::completed),
         "Atlas 2.1 is ready to upload",
         "Notarized and signed. Next, put three files on your host.",
         {Action::uploadFiles},
         std::nullopt,
         false,
         {{{Step::done, false}, {Step::done, false}, {Step::done, false}}}},
        {"discarded",
         jobAt(JobStage::discarded),
         "Release discarded",
         std::nullopt,
         {Action::detailsToggle},
         std::nullopt,
         false,
         {{{Step::done, false}, {Step::done, false}, {Step::current, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the state of the log details, closed for every row, so the table
        // doesn't cover the open state; the render key test does.
        const ProgressScreenState state = ProgressScreenState::make(c.job, "Atlas", clock0, false);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.subtitleHidden, !c.subtitle.has_value());
        // The text is compared only where the row expects one. For a hidden subtitle the flag is
        // what counts, and whatever string is left in the state is not checked; the cancel title
        // below works the same way.
        if (c.subtitle) {
            EXPECT_EQ(state.subtitle, *c.subtitle);
        }
        EXPECT_EQ(state.actions, c.actions);
        EXPECT_EQ(state.cancelHidden, !c.cancel.has_value());
        if (c.cancel) {
            EXPECT_EQ(state.cancelTitle, *c.cancel);
        }
        EXPECT_EQ(state.problem.has_value(), c.problemCard);
        // The expectation comes from the job, not from a column, so the ring must agree with
        // isWaitingOnUser in every row.
        EXPECT_EQ(state.problemRing, c.job.isWaitingOnUser());
        EXPECT_EQ(state.pills, c.pills);
    }
}

TEST(ProgressScreenStateTest, TheRingFollowsTheJob) {
    const ProgressScreenState done = ProgressScreenState::make(jobAt(JobStage::completed), "Atlas", clock0, false);
    EXPECT_TRUE(done.complete);
    EXPECT_EQ(done.fraction, 1.0);
    EXPECT_EQ(done.ringValue, "100 percent");
    // A retry is no problem for the ring: it keeps the progress of the stages already passed and
    // isn't marked as needing the user.
    const ProgressScreenState retry =
        ProgressScreenState::make(retrying(JobStage::archiving, 5s), "Atlas", clock0, false);
    EXPECT_FALSE(retry.problemRing);
    EXPECT_FALSE(retry.complete);
    EXPECT_EQ(retry.ringValue, "4 percent"); // preparing 3% and updating 1% are behind it
}

TEST(ProgressScreenStateTest, RenderKeysChangeOnlyWithWhatTheirPartShows) {
    ReleaseJob job = withProblem(JobStage::buildFailed, Problem::Kind::buildFailed);
    // Holds the job by reference, so each call reads the job as it stands at that moment. Between
    // the calls before the log line is added, only the details flag differs.
    const auto state = [&](bool details) { return ProgressScreenState::make(job, "Atlas", clock0, details); };
    EXPECT_EQ(state(false).problemKey, "It stopped|buildFailed");
    EXPECT_EQ(state(false).actionsKey, "buildFailed|true|false");
    // Only the last part of the key follows the details flag. Opening the log must change this
    // key, because the toggle's title changes with it.
    EXPECT_EQ(state(true).actionsKey, "buildFailed|true|true");
    EXPECT_EQ(state(false).detailsToggleTitle, "Show Log");
    EXPECT_EQ(state(true).detailsToggleTitle, "Hide Log");
    // The clock and the log move nothing that has a key.
    job.log.push_back({clock0, "line", std::nullopt});
    EXPECT_EQ(ProgressScreenState::make(job, "Atlas", clock0 + 1h, false).problemKey, state(false).problemKey);
    // A job without a problem has an empty key, which differs from the key of any problem tested
    // here.
    EXPECT_EQ(ProgressScreenState::make(jobAt(JobStage::archiving), "Atlas", clock0, false).problemKey, "");
}

TEST(ProgressScreenStateTest, DurationsRoundHalfAwayAndNeverGoBelowZero) {
    // Rounding comes before the split into minutes: 59.5 becomes 60 and then "1m 0s", where
    // splitting first would give "60s". Minutes don't roll over into hours, so 3725 is 62 * 60 +
    // 5, "62m 5s".
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0s"}, {-3, "0s"}, {59.4, "59s"}, {59.5, "1m 0s"}, {75.2, "1m 15s"}, {3725, "62m 5s"}, {4500, "75m 0s"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(stageDurationText(seconds), text) << seconds;
}

TEST(ProgressScreenStateTest, TheStageListHasEveryStageWithItsMarkAndTime) {
    ReleaseJob job = jobAt(JobStage::archiving);
    // A finished stage takes its end minus its start: preparing ran from 100 s to 20 s before
    // clock0, which is 80 s or "1m 20s". The current stage has no end and is measured against the
    // clock passed in.
    job.stageStartedAt = {{JobStage::preparing, clock0 - 100s},
                          {JobStage::updatingProject, clock0 - 20s},
                          {JobStage::archiving, clock0 + 5s}};
    job.stageFinishedAt = {{JobStage::preparing, clock0 - 20s}, {JobStage::updatingProject, clock0 - 19'500ms}};
    const std::vector<StageRow> rows = stageRows(job, clock0);
    // Must stop the test on a mismatch, since the lines below index into the rows.
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0], (StageRow{JobStage::preparing, "checkmark.circle.fill", Tone::green,
                                 "P1  Checking everything is ready", Tone::label, "1m 20s"}));
    EXPECT_EQ(rows[1].time, "1s"); // half a second rounds up
    // The current stage started after the last clock value: no negative time.
    EXPECT_EQ(rows[2], (StageRow{JobStage::archiving, "circle.dotted.circle", Tone::accent, "P3  Building with Xcode",
                                 Tone::label, "0s"}));
    // A stage that wasn't reached has an empty time. This one also has no "P" number, but its
    // title keeps the two spaces that follow the number in other rows.
    EXPECT_EQ(rows[3],
              (StageRow{JobStage::buildFailed, "circle", Tone::tertiary, "  Build failed", Tone::secondary, ""}));
}

TEST(ProgressScreenStateTest, TheLogShowsStreamedLinesOnceAndApplesAnswer) {
    ReleaseJob job = jobAt(JobStage::waitingForApple);
    job.simulated = true;
    job.log = {{clock0, "Submitted", std::nullopt}};
    job.notaryStatus = "In Progress";
    job.lastPolledAt = clock0 + 2min;
    // The first live entry repeats the one stored in the job, as happens when a streamed line has
    // been saved too. It must appear once, and only "Waiting" is added.
    const std::vector<JobLogEntry> live{{clock0, "Submitted", std::nullopt}, {clock0 + 1min, "Waiting", std::nullopt}};
    // Apple's answer carries the time of the last poll, 10:02, not the 10:05 passed as the current
    // time. The character before AM is a narrow no-break space, so an ordinary space here would
    // fail the comparison.
    EXPECT_EQ(progressDetailsText(job, live, clock0 + 5min, english),
              "Apple is simulated: nothing is sent to Apple or signed with your certificate.\n"
              "10:00\u202FAM  Submitted\n"
              "10:01\u202FAM  Waiting\n"
              "10:02\u202FAM  Apple says: In Progress");
    // A simulated job with no log yet still says so; Apple's answer is shown only while waiting.
    ReleaseJob empty = jobAt(JobStage::stapling);
    empty.simulated = true;
    empty.notaryStatus = "Accepted";
    EXPECT_EQ(progressDetailsText(empty, {}, clock0, english),
              "Apple is simulated: nothing is sent to Apple or signed with your certificate.");
}

TEST(ProgressScreenStateTest, CancellingAsksWithTheTextOfTheMoment) {
    ReleaseJob early = jobAt(JobStage::archiving);
    EXPECT_EQ(cancelConfirmation(early), (Confirmation{"Cancel this release?", "Nothing has been sent to Apple.",
                                                       "Cancel Release", "Keep Going"}));
    // Before anything is sent, the written version adds a sentence of its own. In the later case
    // below it is joined to the last sentence with a comma, so the two endings can't share one
    // text.
    early.versionWrittenToProject = true;
    EXPECT_EQ(cancelConfirmation(early).informative,
              "Nothing has been sent to Apple. The version stays written in the project.");
    ReleaseJob late = jobAt(JobStage::waitingForApple);
    EXPECT_EQ(cancelConfirmation(late),
              (Confirmation{"Discard this release?",
                            "2.1 is already at Apple; discarding stops waiting for it. Nothing is published.",
                            "Discard", "Keep Going"}));
    late.versionWrittenToProject = true;
    EXPECT_EQ(cancelConfirmation(late).informative, "2.1 is already at Apple; discarding stops waiting for it. Nothing "
                                                    "is published, and the version stays written in the project.");
}

TEST(ProgressScreenStateTest, DiscardingSaysWhetherAnythingStillWaitsForApple) {
    // Marks Apple's check as finished a minute ago, so the job stands at a later stage with the
    // answer already in.
    const auto answered = [](JobStage stage) {
        ReleaseJob job = jobAt(stage);
        job.stageFinishedAt[JobStage::waitingForApple] = clock0 - 1min;
        return job;
    };
    // Gives a failed job the stage it would resume from. No finish time is set for Apple's check,
    // so this stage is what separates the two failures in the table: stapling means Apple had
    // answered, waitingForApple means it hadn't.
    const auto failedAt = [](JobStage stage) {
        ReleaseJob job = jobAt(JobStage::failed);
        job.resumeStage = stage;
        job.problem = problemTitled("A final check of Atlas failed");
        return job;
    };
    ReleaseJob rejected = answered(JobStage::notarizationRejected);
    rejected.problem = problemTitled("Apple didn't notarize Atlas 2.1", Problem::Kind::notarizationRejected);
    ReleaseJob stuck = answered(JobStage::sparkleSigning);
    stuck.overlay = JobOverlay::needsUserAction(problemTitled("Your update key is missing"));
    // This local name hides the retrying helper for the rest of the test; the overlay's function
    // of the same name is still reached through JobOverlay.
    ReleaseJob retrying = answered(JobStage::writingAppcast);
    retrying.overlay = JobOverlay::retrying(problemTitled("No connection"), 1, clock0 + 5s);
    ReleaseJob written = failedAt(JobStage::stapling);
    written.versionWrittenToProject = true;

    const std::string waiting = "2.1 is already at Apple; discarding stops waiting for it. Nothing is published.";
    const std::string heard = "Apple has already answered about 2.1. Nothing was published.";
    struct Case {
        std::string name;
        ReleaseJob job;
        std::string informative;
        // "Keep Going" is for a job that still has something to go on with: waiting, signing,
        // retrying, or a stopped wait at Apple. Where the job has halted on a rejection, a failure
        // or a need for the user, the button says "Cancel".
        std::string keep;
    };
    const std::vector<Case> cases{
        {"waiting for Apple", jobAt(JobStage::waitingForApple), waiting, "Keep Going"},
        {"stopped waiting, still at Apple", jobAt(JobStage::stoppedWaiting), waiting, "Keep Going"},
        {"rejected", rejected, heard, "Cancel"},
        {"failed after Apple accepted", failedAt(JobStage::stapling), heard, "Cancel"},
        {"failed after Apple accepted, version written", written,
         "Apple has already answered about 2.1. Nothing was published, and the version stays written in the "
         "project.",
         "Cancel"},
        {"failed before Apple answered", failedAt(JobStage::waitingForApple),
         "2.1 went to Apple, but this release stopped before Apple answered. Nothing was published.", "Cancel"},
        {"stopped for the user after Apple accepted", stuck, heard, "Cancel"},
        {"signing after Apple accepted", answered(JobStage::stapling), heard, "Keep Going"},
        {"retrying after Apple accepted", retrying, heard, "Keep Going"},
    };
    // The question and its confirm button are the same for all these jobs; only the explanation
    // and the keep button vary.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Confirmation asked = cancelConfirmation(c.job);
        EXPECT_EQ(asked.message, "Discard this release?");
        EXPECT_EQ(asked.informative, c.informative);
        EXPECT_EQ(asked.confirm, "Discard");
        EXPECT_EQ(asked.keep, c.keep);
    }
}

} // namespace
} // namespace qm::screens

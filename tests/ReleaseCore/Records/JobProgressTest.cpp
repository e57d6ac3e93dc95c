/*
 * Fixes how a job's stage is shown as three user steps and as a fraction of the whole. The steps
 * depend on the stage alone. The fraction starts from a fixed value for the stage, moves with time
 * while Apple's check is pending, and for a failed job is taken from the stage it would resume at.
 * Time is passed in as an argument, so no test depends on the real clock.
 */
#include "ReleaseCore/Records/JobProgress.hpp"
#include "JobSamples.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

using namespace std::chrono_literals;
using JobProgress::StepState;

// Builds a job with no submission time and no resume stage set here, so a test adds these itself
// when the fraction should depend on them.
ReleaseJob jobAt(JobStage stage) {
    ReleaseJob job(Uuid::random(), Uuid::random(), "1.0", "1", "", std::nullopt, std::nullopt, ArchiveFormat::zip,
                   false, samples::at(0));
    job.stage = stage;
    return job;
}

TEST(JobProgressTest, StepStatesFollowTheStageOnly) {
    using enum StepState;
    struct Row {
        JobStage stage;
        StepState build, notarize, sign;
    };
    // A stage at rest keeps its step current instead of marking it done: buildFailed stays in the
    // build step, and stoppedWaiting and notarizationRejected stay in the notarize step. Completed
    // is the one row with all three steps done.
    const Row rows[] = {
        {JobStage::preparing, current, pending, pending},
        {JobStage::updatingProject, current, pending, pending},
        {JobStage::archiving, current, pending, pending},
        {JobStage::buildFailed, current, pending, pending},
        {JobStage::exporting, current, pending, pending},
        {JobStage::verifyingApp, current, pending, pending},
        {JobStage::packaging, done, current, pending},
        {JobStage::submitting, done, current, pending},
        {JobStage::waitingForApple, done, current, pending},
        {JobStage::stoppedWaiting, done, current, pending},
        {JobStage::notarizationRejected, done, current, pending},
        {JobStage::stapling, done, current, pending},
        {JobStage::sparkleSigning, done, done, current},
        {JobStage::writingAppcast, done, done, current},
        {JobStage::stagingFiles, done, done, current},
        {JobStage::completed, done, done, done},
        {JobStage::failed, done, done, current},
        {JobStage::discarded, done, done, current},
    };
    // A stage added to allJobStages without a row here stops the test at this point.
    ASSERT_EQ(std::size(rows), allJobStages.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(json::rawValue(row.stage));
        auto job = jobAt(row.stage);
        job.resumeStage = JobStage::preparing; // never consulted
        // The overlay is set on each job to show that a pending problem doesn't change the steps
        // either.
        job.overlay = JobOverlay::needsUserAction(samples::problem());
        const auto steps = JobProgress::steps(job);
        EXPECT_EQ(steps[0], std::make_pair(UserStep::build, row.build));
        EXPECT_EQ(steps[1], std::make_pair(UserStep::notarize, row.notarize));
        EXPECT_EQ(steps[2], std::make_pair(UserStep::signAndPackage, row.sign));
    }
}

TEST(JobProgressTest, FractionOfEachStage) {
    struct Row {
        std::string_view name;
        JobStage stage;
        std::optional<JobStage> resume;
        double expected;
    };
    // A failed job takes the fraction of its resume stage, for example 0.30 for exporting, and
    // 0.84 (the value of stapling) when none is set. The resume stage is looked up directly:
    // buildFailed gives 0.04 as the job's own stage but 0.0 as a resume stage.
    const Row rows[] = {
        {"preparing", JobStage::preparing, std::nullopt, 0.0},
        {"updating", JobStage::updatingProject, std::nullopt, 0.03},
        {"archiving", JobStage::archiving, std::nullopt, 0.04},
        {"build failed counts as archiving", JobStage::buildFailed, std::nullopt, 0.04},
        {"exporting", JobStage::exporting, std::nullopt, 0.30},
        {"verifying", JobStage::verifyingApp, std::nullopt, 0.37},
        {"packaging", JobStage::packaging, std::nullopt, 0.40},
        {"submitting", JobStage::submitting, std::nullopt, 0.44},
        {"waiting without submission time", JobStage::waitingForApple, std::nullopt, 0.48},
        {"stapling", JobStage::stapling, std::nullopt, 0.84},
        {"signing", JobStage::sparkleSigning, std::nullopt, 0.89},
        {"feed", JobStage::writingAppcast, std::nullopt, 0.93},
        {"staging", JobStage::stagingFiles, std::nullopt, 0.96},
        {"failed resumes at exporting", JobStage::failed, JobStage::exporting, 0.30},
        {"failed without resume stage", JobStage::failed, std::nullopt, 0.84},
        {"failed with resting resume stage", JobStage::failed, JobStage::buildFailed, 0.0},
        {"failed resuming at stopped waiting is not mapped again", JobStage::failed, JobStage::stoppedWaiting, 0.0},
        {"discarded", JobStage::discarded, std::nullopt, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto job = jobAt(row.stage);
        job.resumeStage = row.resume;
        // The job has no submission time, so waiting for Apple stays at its starting value of 0.48
        // whatever time is passed.
        EXPECT_NEAR(JobProgress::fraction(job, samples::at(0)), row.expected, 1e-9);
    }
}

TEST(JobProgressTest, OnlyACompletedJobReachesOne) {
    EXPECT_EQ(JobProgress::fraction(jobAt(JobStage::completed), samples::at(0)), 1.0);
    auto waiting = jobAt(JobStage::waitingForApple);
    // With a submission time set and 1000 hours gone by, the time-based part has grown as far as
    // it can. Even then each stage other than completed must stay at or below 0.99.
    waiting.submittedAt = samples::at(0);
    for (const auto stage : allJobStages) {
        if (stage == JobStage::completed)
            continue;
        auto job = waiting;
        job.stage = stage;
        EXPECT_LE(JobProgress::fraction(job, samples::at(0) + std::chrono::hours(1000)), 0.99) << json::rawValue(stage);
    }
}

TEST(JobProgressTest, WaitingForAppleGrowsWithMinutesSinceSubmission) {
    const auto submitted = samples::at(1'000'000);
    struct Row {
        std::string_view name;
        Timestamp now;
        double expected;
    };
    // The value rises from 0.48 towards 0.84 as 0.48 + 0.36 * (1 - exp(-minutes / 4)), so four
    // minutes give exp(-1) and twelve give exp(-3). A time before the submission counts as no
    // wait, which keeps the value from dropping below 0.48. After a day the exponential is so
    // small that the result equals 0.84 within the tolerance.
    const Row rows[] = {
        {"at submission", submitted, 0.48},
        {"four minutes", submitted + 4min, 0.48 + 0.36 * (1 - std::exp(-1.0))},
        {"twelve minutes", submitted + 12min, 0.48 + 0.36 * (1 - std::exp(-3.0))},
        {"clock set back", submitted - 10min, 0.48},
        {"a day later stays below stapling", submitted + 24h, 0.84},
    };
    // The two resting stages after a submission use the same curve, so the bar doesn't jump when
    // the user stops waiting or Apple rejects the app.
    for (const auto stage : {JobStage::waitingForApple, JobStage::stoppedWaiting, JobStage::notarizationRejected}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(json::rawValue(stage)) + ", " + std::string(row.name));
            auto job = jobAt(stage);
            job.submittedAt = submitted;
            EXPECT_NEAR(JobProgress::fraction(job, row.now), row.expected, 1e-6);
        }
    }
    auto job = jobAt(JobStage::waitingForApple);
    job.submittedAt = submitted;
    // Plain decimals check the curve without repeating its formula: 1 - exp(-1) is about 0.632,
    // and 0.48 + 0.36 * 0.632 is about 0.708.
    EXPECT_NEAR(JobProgress::fraction(job, submitted + 4min), 0.708, 1e-3);
    EXPECT_NEAR(JobProgress::fraction(job, submitted + 12min), 0.822, 1e-3);
}

} // namespace
} // namespace qm

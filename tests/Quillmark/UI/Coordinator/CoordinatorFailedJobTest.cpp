// A release that failed after Apple had it: every problem such a job can carry offers buttons that work at that
// stage (the engine never resumes a failed job), and its text asks for nothing else.
#include "CoordinatorFixture.hpp"

#include "Notarization/NotaryError.hpp"
#include "ReleasePipeline/LiveStageServices.hpp"
#include "ReleasePipeline/Problems.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qm::testing {
namespace {

using fakes::StageOp;

struct Failure {
    std::string name;
    StageOp op;
    std::function<void(fakes::ScriptedStageServices&, StageOp)> script;
};

std::function<void(fakes::ScriptedStageServices&, StageOp)> fatal(Problem problem) {
    return [problem](fakes::ScriptedStageServices& stages, StageOp op) {
        stages.failNext(op, StageFailure(StageFailure::Kind::fatal, problem));
    };
}

std::vector<Failure> failures() {
    const StageFailure appleError = LiveStageServices::notaryFailure(
        std::make_exception_ptr(NotaryError(NotaryError::Kind::other, "Error: submission not found")));
    return {
        {"AppleAnsweredWithAnError", StageOp::pollNotary,
         [appleError](fakes::ScriptedStageServices& stages, StageOp op) { stages.failNext(op, appleError); }},
        {"TheSubmissionWasLostWhileWaiting", StageOp::pollNotary, fatal(Problems::lostArtifact("submission"))},
        {"TheExportedAppWasLostAtStapling", StageOp::staple, fatal(Problems::lostArtifact("exported app"))},
        {"APlainErrorAtStapling", StageOp::staple,
         [](fakes::ScriptedStageServices& stages, StageOp op) {
             stages.throwNext(op, std::runtime_error("The stapler stopped."));
         }},
        {"TheFinalArchiveWasLostAtSigning", StageOp::signUpdate, fatal(Problems::lostArtifact("final archive"))},
        {"AFinalCheckFailed", StageOp::stageFiles,
         fatal(Problems::finalCheckFailed("Tally", "A staged copy doesn't match the signed archive."))},
    };
}

/// A fresh world whose release of Tally failed with `failure`; the job as the model holds it.
ReleaseJob failedJob(CoordinatorWorld& w, const Project& project, const Failure& failure) {
    w.h.run(w.h->load());
    failure.script(*w.stages, failure.op);
    w.h.run(w.h->startRelease(project.id, "2.0", std::nullopt, "Fixes.", std::nullopt));
    const auto jobID = w.h->screens.get().at(project.id).jobID();
    EXPECT_TRUE(jobID);
    EXPECT_TRUE(w.h.runUntil([&] {
        return w.jobIs(*jobID, [](const ReleaseJob& job) { return job.stage == JobStage::failed; });
    })) << "the job never failed";
    return w.h->jobs.get().at(*jobID);
}

TEST(CoordinatorFailedJobTest, EveryProblemOfAFailedJobHasButtonsThatWork) {
    for (const Failure& failure : failures()) {
        SCOPED_TRACE(failure.name);
        std::optional<Problem> problem;
        {
            CoordinatorWorld w;
            const Project project = w.connect("Tally");
            problem = failedJob(w, project, failure).currentProblem();
        }
        ASSERT_TRUE(problem);
        ASSERT_TRUE(problem->mainAction) << problem->title;
        std::string said = problem->message;
        std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(said.find("try again"), std::string::npos) << problem->message;

        std::vector<Problem::Action> actions{*problem->mainAction};
        if (problem->secondaryAction)
            actions.push_back(*problem->secondaryAction);
        for (const Problem::Action action : actions) {
            SCOPED_TRACE(std::string(title(action)));
            CoordinatorWorld w;
            const Project project = w.connect("Tally");
            const ReleaseJob job = failedJob(w, project, failure);
            w.coordinator->perform(action, job.currentProblem(), project.id, job);
            // Each button leads somewhere: a sheet (the release sheet's first step asks for the notary key on this
            // Mac; a how-to shows the details) or the job discarded; never an error.
            EXPECT_TRUE(w.h.runUntil([&] {
                return !w.sheetsMade.empty() || !w.errors().empty() ||
                       w.jobIs(job.id, [](const ReleaseJob& j) { return j.stage == JobStage::discarded; });
            })) << "the button did nothing";
            w.settle();
            EXPECT_EQ(w.errors(), std::vector<std::string>{});
        }
    }
}

} // namespace
} // namespace qm::testing

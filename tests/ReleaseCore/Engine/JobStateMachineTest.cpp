#include "ReleaseCore/Engine/JobStateMachine.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace qm {
namespace {

using S = JobStage;

using Move = std::pair<JobStage, JobStage>;

// The moves a job may make besides discarding and staying put, gathered by what each is for.
std::set<Move> jobMoves() {
    std::set<Move> moves;
    // Each step of the normal path, which ends in completed.
    for (std::size_t i = 0; i + 1 < workStages.size(); ++i)
        moves.insert({workStages[i], workStages[i + 1]});
    moves.insert({S::stagingFiles, S::completed});
    // A build that fails rests; it, an export that fails and an exported app that fails its check build again.
    moves.insert({S::archiving, S::buildFailed});
    for (JobStage from : {S::buildFailed, S::exporting, S::verifyingApp})
        moves.insert({from, S::archiving});
    // Apple rejects the app, or the user stops waiting for Apple and may wait again.
    moves.insert({S::waitingForApple, S::notarizationRejected});
    moves.insert({S::waitingForApple, S::stoppedWaiting});
    moves.insert({S::stoppedWaiting, S::waitingForApple});
    // Only the final checks, once Apple's ticket is there, end in failed.
    for (JobStage from : {S::stapling, S::sparkleSigning, S::writingAppcast, S::stagingFiles})
        moves.insert({from, S::failed});
    return moves;
}

TEST(JobStateMachineTest, TransitionsFollowTheTableAndDiscardOrStayFromUnfinishedStages) {
    const std::set<Move> moves = jobMoves();
    for (JobStage from : allJobStages) {
        for (JobStage to : allJobStages) {
            bool unfinished = from != S::completed && from != S::discarded;
            bool expected = (to == S::discarded || to == from) ? unfinished : moves.contains({from, to});
            EXPECT_EQ(JobStateMachine::canTransition(from, to), expected)
                << json::rawValue(from) << " -> " << json::rawValue(to);
        }
    }
    // Spot checks that read as the rules they stand for.
    EXPECT_FALSE(JobStateMachine::canTransition(S::completed, S::discarded));
    EXPECT_TRUE(JobStateMachine::canTransition(S::failed, S::discarded));
    EXPECT_FALSE(JobStateMachine::canTransition(S::submitting, S::failed));
    EXPECT_FALSE(JobStateMachine::canTransition(S::waitingForApple, S::completed));
}

TEST(JobStateMachineTest, NextStageWalksTheNormalPathAndStopsAtRestingStages) {
    std::vector<JobStage> walked{S::preparing};
    while (auto next = JobStateMachine::nextStage(walked.back())) {
        EXPECT_TRUE(JobStateMachine::canTransition(walked.back(), *next));
        walked.push_back(*next);
    }
    std::vector<JobStage> path(workStages.begin(), workStages.end());
    path.push_back(S::completed);
    EXPECT_EQ(walked, path);
    for (JobStage resting : {S::buildFailed, S::stoppedWaiting, S::notarizationRejected, S::failed, S::discarded}) {
        EXPECT_FALSE(JobStateMachine::nextStage(resting)) << json::rawValue(resting);
    }
}

} // namespace
} // namespace qm

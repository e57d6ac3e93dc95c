#include "ReleaseCore/Engine/JobStateMachine.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qm {
namespace {

using S = JobStage;

// The whole table as written down once; every pair of stages is checked against it.
const std::map<JobStage, std::set<JobStage>> allowed{
    {S::preparing, {S::updatingProject}},
    {S::updatingProject, {S::archiving}},
    {S::archiving, {S::buildFailed, S::exporting}},
    {S::buildFailed, {S::archiving}},
    {S::exporting, {S::verifyingApp, S::archiving}},
    {S::verifyingApp, {S::packaging, S::archiving}},
    {S::packaging, {S::submitting}},
    {S::submitting, {S::waitingForApple}},
    {S::waitingForApple, {S::stoppedWaiting, S::notarizationRejected, S::stapling}},
    {S::stoppedWaiting, {S::waitingForApple}},
    {S::notarizationRejected, {}},
    {S::stapling, {S::sparkleSigning, S::failed}},
    {S::sparkleSigning, {S::writingAppcast, S::failed}},
    {S::writingAppcast, {S::stagingFiles, S::failed}},
    {S::stagingFiles, {S::completed, S::failed}},
    {S::completed, {}},
    {S::failed, {}},
    {S::discarded, {}},
};

TEST(JobStateMachineTest, TransitionsFollowTheTableAndDiscardOrStayFromUnfinishedStages) {
    for (JobStage from : allJobStages) {
        for (JobStage to : allJobStages) {
            bool unfinished = from != S::completed && from != S::discarded;
            bool expected = (to == S::discarded || to == from) ? unfinished : allowed.at(from).contains(to);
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

/*
 * Turns a job's stage into two views of its progress: the state of three user steps, and a
 * fraction summed from stage weights. Both treat the end stages separately and place the others
 * through userStep or their position in workStages. Nothing is stored between calls; the fraction
 * also depends on the time passed in.
 */
#include "ReleaseCore/Records/JobProgress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace qm::JobProgress {

namespace {

// Each working stage's share of the whole release; the twelve add up to 1.
const std::map<JobStage, double>& weights() {
    static const std::map<JobStage, double> table{
        {JobStage::preparing, 0.03},      {JobStage::updatingProject, 0.01}, {JobStage::archiving, 0.26},
        {JobStage::exporting, 0.07},      {JobStage::verifyingApp, 0.03},    {JobStage::packaging, 0.04},
        {JobStage::submitting, 0.04},     {JobStage::waitingForApple, 0.36}, {JobStage::stapling, 0.05},
        {JobStage::sparkleSigning, 0.04}, {JobStage::writingAppcast, 0.03},  {JobStage::stagingFiles, 0.04},
    };
    return table;
}

} // namespace

std::array<std::pair<UserStep, StepState>, 3> steps(const ReleaseJob& job) {
    using enum StepState;
    std::array<StepState, 3> states{current, pending, pending};
    switch (job.stage) {
    case JobStage::completed:
        states = {done, done, done};
        break;
    case JobStage::failed:
    case JobStage::discarded:
        states = {done, done, current};
        break;
    // buildFailed and stoppedWaiting come here too; userStep keeps them on build and notarize, the
    // steps they halted in.
    default:
        switch (userStep(job.stage)) {
        case UserStep::build:
            states = {current, pending, pending};
            break;
        case UserStep::notarize:
            states = {done, current, pending};
            break;
        case UserStep::signAndPackage:
            states = {done, done, current};
            break;
        }
    }
    return {{{UserStep::build, states[0]}, {UserStep::notarize, states[1]}, {UserStep::signAndPackage, states[2]}}};
}

double fraction(const ReleaseJob& job, Timestamp now) {
    JobStage counted = job.stage;
    switch (job.stage) {
    case JobStage::completed:
        return 1.0;
    case JobStage::discarded:
        return 0.0;
    case JobStage::buildFailed:
        counted = JobStage::archiving;
        break;
    case JobStage::stoppedWaiting:
    case JobStage::notarizationRejected:
        counted = JobStage::waitingForApple;
        break;
    case JobStage::failed:
        // Without a resumeStage a failed job counts from stapling, which gives 0.84.
        counted = job.resumeStage.value_or(JobStage::stapling);
        break;
    default:
        break;
    }

    const auto position = std::find(workStages.begin(), workStages.end(), counted);
    if (position == workStages.end())
        return 0.0;

    const auto& weight = weights();
    double sum = 0.0;
    // Adds the stages before the current one: archiving gives 0.03 + 0.01 = 0.04. at() throws for
    // a work stage missing from the table.
    for (auto it = workStages.begin(); it != position; ++it)
        sum += weight.at(*it);

    if (counted == JobStage::waitingForApple && job.submittedAt) {
        const double minutes = std::max(0.0, std::chrono::duration<double>(now - *job.submittedAt).count() / 60.0);
        // The stages before the wait add up to 0.48. After 4 minutes about 0.63 of the wait's 0.36
        // is added, giving about 0.71; the sum levels off at 0.84, where stapling starts. A
        // submittedAt later than now counts as 0 minutes.
        sum += weight.at(JobStage::waitingForApple) * (1.0 - std::exp(-minutes / 4.0));
    }
    return std::clamp(sum, 0.0, 0.99);
}

} // namespace qm::JobProgress

/*
 * Holds the rules by which a release job moves between stages: nextStage follows the ordered list
 * of work stages, while canTransition answers from a table that also covers failures, stops and
 * returns. Neither keeps state beyond that constant table.
 */
#include "ReleaseCore/Engine/JobStateMachine.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace qm::JobStateMachine {

namespace {

using S = JobStage;

// The table leaves out discarding and staying put, which canTransition decides first. `failed` can
// be reached only from stapling and the three stages after it; exporting and verifyingApp go back
// to archiving instead.
const std::map<JobStage, std::set<JobStage>>& transitions() {
    // Built once; a function-local static is initialised safely when first calls race.
    static const std::map<JobStage, std::set<JobStage>> table{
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
        {S::failed, {}},
        {S::completed, {}},
        {S::discarded, {}},
    };
    return table;
}

} // namespace

std::optional<JobStage> nextStage(JobStage stage) {
    const auto at = std::ranges::find(workStages, stage);
    if (at == workStages.end())
        return std::nullopt;
    const auto next = std::next(at);
    // The last work stage has no successor in the list, so completed follows it.
    return next == workStages.end() ? S::completed : *next;
}

bool canTransition(JobStage from, JobStage to) {
    // A final stage refuses both, so completed to completed is false.
    if (to == S::discarded || to == from)
        return !isTerminal(from);
    auto it = transitions().find(from);
    return it != transitions().end() && it->second.contains(to);
}

} // namespace qm::JobStateMachine

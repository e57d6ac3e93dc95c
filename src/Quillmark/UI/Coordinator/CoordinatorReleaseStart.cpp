#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "ProjectIntegration/GitState.hpp"

#include <QPointer>

#include <cstdint>
#include <filesystem>

namespace qm {

namespace {

/// The track a release opens on: the requested one unless a staged release holds it; then the first line without
/// one (the default feed, then each track in order), else the requested one after all.
std::optional<Uuid> chooseTrack(const AppModel& model, const Uuid& projectID, const std::optional<Uuid>& requested) {
    if (!model.unfinishedRelease(projectID, requested))
        return requested;
    const std::optional<Project> project = model.project(projectID);
    if (!project)
        return requested;
    std::vector<std::optional<Uuid>> candidates{std::nullopt};
    for (const Track& track : project->extraTracks())
        candidates.emplace_back(track.id);
    for (const std::optional<Uuid>& candidate : candidates)
        if (!model.unfinishedRelease(projectID, candidate))
            return candidate;
    return requested;
}

} // namespace

void Coordinator::startRelease(const Uuid& projectID, const std::optional<std::string>& baseVersion,
                               const std::optional<std::string>& notes, const std::optional<Uuid>& track) {
    const std::optional<Project> project = model_->project(projectID);
    if (!project)
        return;
    if (!model_->isHistoryRead(projectID)) {
        startOnceSettled(ReleaseWait::historyRead, projectID, baseVersion, notes, track);
        return;
    }
    if (const std::optional<Problem> problem = model_->readinessProblem(*project)) {
        // A key being stored right now is judged once it is stored or refused, not on the key the model had.
        if (problem->kind == Problem::Kind::notaryKey && model_->isSettingUpNotaryKey()) {
            startOnceSettled(ReleaseWait::notaryKeySettled, projectID, baseVersion, notes, track);
            return;
        }
        perform(problem->mainAction.value_or(Problem::Action::showMeHow), problem, projectID, std::nullopt);
        return;
    }
    if (model_->latestActiveJob(projectID))
        return;
    const std::optional<Uuid> chosen = chooseTrack(*model_, projectID, track);
    model_->refreshSparkleVersion(projectID);
    if (!sheets_.releaseSheet) {
        notBuiltYet("The release sheet");
        return;
    }
    const std::uint64_t request = newReleaseRequest();

    // The git state comes from git itself, off the main thread; the sheet opens once it is read, unless the app went,
    // the user moved on, a newer Release… replaced this one or a job has started meanwhile.
    const std::filesystem::path folder = std::filesystem::path(project->containerPath).parent_path();
    std::shared_ptr<ToolRunning> runner = model_->env.runner;
    // The task holds the coordinator weakly, as every continuation does: it may be gone once git has answered.
    auto show = [](std::weak_ptr<Coordinator*> weak, std::filesystem::path folder, std::shared_ptr<ToolRunning> runner,
                   Asked asked, std::uint64_t request, std::optional<std::string> version,
                   std::optional<std::string> notes, std::optional<Uuid> track) -> Task<void> {
        auto read = [folder, runner] { return GitState::read(folder, *runner); };
        const GitState git = co_await background(std::move(read));
        Coordinator* self = coordination::alive(weak);
        if (!self || !self->endReleaseRequest(request))
            co_return;
        if (!self->stillStands(asked) || self->model_->latestActiveJob(asked.projectID))
            co_return;
        self->presentSheet(self->sheets_.releaseSheet(self->context(), asked.projectID, version, notes, track, git));
    };
    startTask(show(weakSelf(), folder, runner, ask(projectID, true), request, baseVersion, notes, chosen));
}

void Coordinator::startOnceSettled(ReleaseWait wait, const Uuid& projectID,
                                   const std::optional<std::string>& baseVersion,
                                   const std::optional<std::string>& notes, const std::optional<Uuid>& track) {
    const std::uint64_t request = newReleaseRequest();
    auto start = [](std::weak_ptr<Coordinator*> weak, ReleaseWait wait, Asked asked, std::uint64_t request,
                    std::optional<std::string> version, std::optional<std::string> notes,
                    std::optional<Uuid> track) -> Task<void> {
        Coordinator* self = coordination::alive(weak);
        if (!self)
            co_return;
        const Uuid projectID = asked.projectID;
        if (wait == ReleaseWait::historyRead)
            co_await self->model_->historyRead(projectID);
        else
            co_await self->model_->notaryKeySettled();
        if (!(self = coordination::alive(weak)) || !self->endReleaseRequest(request))
            co_return;
        if (!self->stillStands(asked))
            co_return;
        if (wait == ReleaseWait::notaryKeySettled) {
            const std::optional<Project> project = self->model_->project(projectID);
            if (!project)
                co_return;
            // A refused key keeps its sheet open with the reason: no second sheet for the same key.
            if (const auto problem = self->model_->readinessProblem(*project);
                problem && problem->kind == Problem::Kind::notaryKey)
                co_return;
        }
        self->startRelease(projectID, version, notes, track);
    };
    startTask(start(weakSelf(), wait, ask(projectID, true), request, baseVersion, notes, track));
}

std::uint64_t Coordinator::newReleaseRequest() {
    return ++releaseRequests_;
}

bool Coordinator::endReleaseRequest(std::uint64_t request) {
    return request == releaseRequests_;
}

} // namespace qm

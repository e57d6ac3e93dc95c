/*
 * Ties the app's state to the services it was given: it starts tasks on the main queue, shows
 * errors and answers lookups by id. The lookups work inside read() callbacks and return copies, so
 * a result stays valid when the stored records change later. Tasks started here stay listed until
 * a later start finds them done, which lets the destructor cancel those still running.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Concurrency/CancellationError.hpp"

#include <algorithm>

namespace qm {

// clock has to read `environment` before env moves it away, and notifier_ needs env filled; both
// rest on the order the members are declared in, not on the order of this list.
AppModel::AppModel(AppEnvironment environment, MainQueue& mainQueue, ErrorAlertPresenter& alerts)
    : clock(time::toTimestamp(environment.clock->now())), env(std::move(environment)), mainQueue_(&mainQueue),
      alerts_(&alerts), notifier_(env.notifications, mainQueue), self_(std::make_shared<AppModel*>(this)) {}

AppModel::~AppModel() {
    // Tasks resumed after this point find no model; cancelling makes each one end at its next step.
    self_.reset();
    if (eventTask_)
        eventTask_->cancel();
    clockThread_ = {};
    for (auto& task : tasks_)
        task.cancel();
    if (activity.get())
        env.processActivity->end(*activity.get());
}

TaskHandle AppModel::startTask(Task<void> task) {
    std::erase_if(tasks_, [](const TaskHandle& handle) { return handle.isDone(); });
    TaskHandle handle = spawn(*mainQueue_, std::move(task));
    tasks_.push_back(handle);
    return handle;
}

void AppModel::presentError(const std::exception& error) {
    // The qualifier is needed: inside the class the member's name hides the free function.
    qm::presentError(*alerts_, error);
}

void AppModel::presentError(const std::exception_ptr& error) {
    // A cancelled task ended by request, so it brings no alert; other errors do.
    if (!isCancellation(error))
        qm::presentError(*alerts_, error);
}

std::optional<Project> AppModel::project(const Uuid& projectID) const {
    return projects.read([&](const std::vector<Project>& list) -> std::optional<Project> {
        const auto found = std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id == projectID; });
        if (found == list.end())
            return std::nullopt;
        return *found;
    });
}

// An unknown project gives a default-made history instead of none, so callers needn't test for it.
FeedHistory AppModel::history(const Uuid& projectID) const {
    return histories.read([&](const std::map<Uuid, FeedHistory>& all) {
        const auto found = all.find(projectID);
        return found == all.end() ? FeedHistory{} : found->second;
    });
}

std::optional<Release> AppModel::release(const Uuid& releaseID, const Uuid& projectID) const {
    return histories.read([&](const std::map<Uuid, FeedHistory>& all) -> std::optional<Release> {
        const auto found = all.find(projectID);
        if (found == all.end())
            return std::nullopt;
        for (const Release& release : found->second.releases)
            if (release.id == releaseID)
                return release;
        return std::nullopt;
    });
}

std::optional<ReleaseJob> AppModel::latestActiveJob(const Uuid& projectID) const {
    return jobs.read([&](const std::map<Uuid, ReleaseJob>& all) -> std::optional<ReleaseJob> {
        const ReleaseJob* latest = nullptr;
        // On equal creation times the job met first, the one with the lower id, stays. The pointer
        // is used only inside this callback; the caller gets a copy.
        for (const auto& [id, job] : all)
            if (job.projectID == projectID && job.isActive() && (!latest || job.createdAt > latest->createdAt))
                latest = &job;
        if (!latest)
            return std::nullopt;
        return *latest;
    });
}

// A screen stored for the project wins, even while a job is active. Without one, the newest active
// job's progress is shown, and home comes last.
ProjectScreen AppModel::screen(const Uuid& projectID) const {
    const auto stored = screens.read([&](const std::map<Uuid, ProjectScreen>& all) -> std::optional<ProjectScreen> {
        const auto found = all.find(projectID);
        if (found == all.end())
            return std::nullopt;
        return found->second;
    });
    if (stored)
        return *stored;
    if (const auto job = latestActiveJob(projectID))
        return ProjectScreen::progress(job->id);
    return ProjectScreen::home();
}

} // namespace qm

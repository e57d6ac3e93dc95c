/*
 * Runs two project edits as tasks: a sandbox change that is planned before it is applied, and an
 * updater file that is written at once. Each task notes with ask() what the user was looking at
 * before its first wait, and looks the coordinator up again afterwards, because the earlier
 * pointer may be stale by then. A sheet opens only while that request still stands. The review
 * sheet's button leads back through applyChanges, which starts a task of its own.
 */
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"

namespace qm {

namespace {

using coordination::alive;
using coordination::awaitShowingErrors;
using coordination::awaitValueShowingErrors;

/// Plans the sandbox-only change; a plan with changes waits for the user's review, an empty one (fixed by hand
/// meanwhile) is applied at once, which clears the problem and resumes the job.
Task<void> planSandboxFix(std::weak_ptr<Coordinator*> weak, Uuid projectID, std::optional<ReleaseJob> job) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    const Coordinator::Asked asked = self->ask(projectID, true);
    const auto plan = co_await awaitValueShowingErrors(weak, self->model().planSandboxFix(projectID, job));
    // A missing plan means the failure was already shown or the coordinator went. The project is
    // looked up again because it may have been removed during planning.
    if (!plan || !(self = alive(weak)) || !self->model().project(projectID))
        co_return;
    if (plan->changes.empty()) {
        co_await awaitShowingErrors(weak, self->model().applySandboxFix(*plan, projectID, job));
        co_return;
    }
    // Checked only after the empty plan is handled: that one needs no sheet, so it is applied even
    // if the user has moved on.
    if (!self->stillStands(asked))
        co_return;
    const auto& reviewChanges = self->sheets().reviewChanges;
    if (!reviewChanges)
        co_return;
    std::optional<std::filesystem::path> projectDirectory;
    if (const auto project = self->model().project(projectID))
        projectDirectory = project->containerURL().parent_path();
    // The callback keeps its own copy of the plan, since this coroutine and its plan are gone by
    // the time the user answers.
    auto sheet =
        reviewChanges(self->context(), *plan, projectDirectory, "Apply Changes", [weak, plan = *plan, projectID, job] {
            if (auto* coordinator = alive(weak))
                coordinator->applyChanges(plan, projectID, job);
        });
    if (!sheet)
        co_return;
    sheet->setWindowTitle(QStringLiteral("Review Changes"));
    self->presentSheet(std::move(sheet));
}

/// Writes the updater file, then shows what is left to finish.
Task<void> writeUpdaterFile(std::weak_ptr<Coordinator*> weak, Uuid projectID) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    const Coordinator::Asked asked = self->ask(projectID, true);
    if (!co_await awaitShowingErrors(weak, self->model().addUpdaterFile(projectID)))
        co_return;
    // The file stays written in each of these cases; only the follow-up sheet is left out.
    if (!(self = alive(weak)) || !self->stillStands(asked) || !self->sheets().finishSetup)
        co_return;
    self->presentSheet(self->sheets().finishSetup(self->context(), projectID));
}

} // namespace

void Coordinator::fixSandboxSettings(const Uuid& projectID, const std::optional<ReleaseJob>& job) {
    if (!sheets_.reviewChanges)
        notBuiltYet("Reviewing changes");
    startTask(planSandboxFix(weakSelf(), projectID, job));
}

void Coordinator::applyChanges(const SetupPlan& plan, const Uuid& projectID, const std::optional<ReleaseJob>& job) {
    startTask(coordination::showingErrors(weakSelf(), model_->applySandboxFix(plan, projectID, job)));
}

void Coordinator::addUpdaterFile(const Uuid& projectID) {
    startTask(writeUpdaterFile(weakSelf(), projectID));
}

} // namespace qm

#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

namespace qm {

namespace {

using coordination::alive;

/// Asks the live feed first: a build people may already be downloading is never cancelled. Otherwise the user
/// confirms, and the release's files go to the Trash. `asking` is held until the answer.
Task<void> confirmCancel(std::weak_ptr<Coordinator*> weak, Release release, std::string appName,
                         QPointer<QWidget> window, std::shared_ptr<void> asking) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    const std::optional<bool> listed = co_await self->model().liveFeedListsBuild(release);
    if (!(self = alive(weak)))
        co_return;
    DialogService& dialogs = self->context().dialogs;
    if (listed == true) {
        dialogs.alert(coordination::alreadyLiveWarning(appName, release), window.data(),
                      [asking](AlertAnswer) mutable { asking.reset(); });
        co_return;
    }
    dialogs.alert(coordination::cancelStagedQuestion(appName, release, !listed.has_value()), window.data(),
                  [weak, release, asking](AlertAnswer answer) mutable {
                      asking.reset();
                      auto* self = alive(weak);
                      if (self && answer.button == 0u)
                          self->startTask(
                              coordination::showingErrors(weak, self->model().cancelStagedRelease(release)));
                  });
}

} // namespace

void Coordinator::cancelStagedRelease(const Release& release) {
    const auto project = model_->project(release.projectID);
    QWidget* window = mainWindow();
    if (!project || window == nullptr)
        return;
    if (const auto lock = model_->releaseLock(project->id)) {
        AlertRequest refusal;
        refusal.messageText = text::sentence("{} {} can't be cancelled right now", project->name, release.version);
        refusal.informativeText = lock->message();
        refusal.buttons = {AlertButton{"OK"}};
        dialogs_->alert(refusal, window);
        return;
    }
    // One question per release: a second press while the feed is asked, or while the question is open, does
    // nothing (it would act on a release the first answer may already have cancelled).
    auto asking = askOnce("cancel " + release.id.text());
    if (!asking)
        return;
    startTask(confirmCancel(weakSelf(), release, project->name, window, std::move(asking)));
}

} // namespace qm

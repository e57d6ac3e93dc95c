/*
 * Moves the release history out to a zip and in from one. Each direction is a chain of callbacks
 * and coroutines: export asks, picks a place, writes and reveals the file; import picks a file,
 * reads its manifest, asks, imports and reports. Every link holds the coordinator weakly and stops
 * quietly when it has gone or the user declines. Import also carries a shared token along the
 * chain, which keeps a second import question from starting.
 */
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Persistence/FileStore.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

#include <set>

namespace qm {

namespace {

using coordination::alive;
using coordination::awaitValueShowingErrors;

Task<void> exportTo(std::weak_ptr<Coordinator*> weak, std::filesystem::path file) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    // The awaited value is tested first, so after a failure the file isn't revealed; the second
    // half looks the coordinator up again after the wait.
    if (co_await awaitValueShowingErrors(weak, self->model().exportHistory(file)) && (self = alive(weak)))
        self->context().workspace.reveal(file);
}

Task<void> importFrom(std::weak_ptr<Coordinator*> weak, std::filesystem::path file) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    // An empty result means the import failed and the error was already shown, so no result alert
    // follows.
    const auto result = co_await awaitValueShowingErrors(weak, self->model().importHistory(file));
    if (result && (self = alive(weak)))
        self->showImportResult(*result);
}

// The path is taken by value and copied into the closure, so the background read doesn't depend on
// the caller's variables.
Task<HistoryManifest> readHistoryManifestInBackground(std::filesystem::path file) {
    auto read = [file] { return FileStore::readHistoryManifest(file); };
    co_return co_await background(std::move(read));
}

/// Reads what the file holds and asks before anything is imported. `asking` is held until the answer.
Task<void> askToImport(std::weak_ptr<Coordinator*> weak, std::filesystem::path file, std::shared_ptr<void> asking) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    // When the read fails the coroutine ends here, and its copy of the token goes with it, so the
    // user can press import again.
    const auto manifest = co_await awaitValueShowingErrors(weak, readHistoryManifestInBackground(file));
    if (!manifest || !(self = alive(weak)))
        co_return;
    // Collected after the read, so apps added while it ran count as present when the question is
    // worded.
    std::set<std::string> here;
    for (const Project& project : self->model().projects.get())
        here.insert(project.bundleIdentifier);
    // The callback keeps its own copy of the token, because this coroutine finishes as soon as the
    // alert is up.
    self->context().dialogs.alert(coordination::importHistoryQuestion(*manifest, here), nullptr,
                                  [weak, file, asking](AlertAnswer answer) mutable {
                                      // Released on either button, before the import starts: the
                                      // token covers the question, not the import itself.
                                      asking.reset();
                                      auto* self = alive(weak);
                                      if (self && answer.button == 0u)
                                          self->startTask(importFrom(weak, file));
                                  });
}

} // namespace

void Coordinator::exportHistory() {
    if (model_->projects.get().empty()) {
        showAlert(AlertMessage("Add an app first. Its history is what moves to another Mac."),
                  AlertTitle("There's no history to export yet"));
        return;
    }
    // These names go into the question, so the user hears which apps lack a key backup before
    // exporting.
    std::vector<std::string> withoutBackup;
    for (const Project& project : model_->projectsWithoutKeyBackup())
        withoutBackup.push_back(project.name);
    dialogs_->alert(
        coordination::exportHistoryQuestion(withoutBackup), nullptr, [weak = weakSelf()](AlertAnswer answer) {
            auto* self = alive(weak);
            if (!self || answer.button != 0u)
                return;
            SavePanelRequest request;
            request.message = "Choose where to save the history.";
            request.kind = "history";
            // The name uses the time of the answer, not the time the question appeared.
            request.proposedName = coordination::historyFileName(time::toTimestamp(self->model().env.clock->now()));
            request.extension = "zip";
            self->context().dialogs.savePanel(request, nullptr, [weak](std::optional<std::filesystem::path> chosen) {
                auto* self = alive(weak);
                if (self && chosen)
                    self->startTask(exportTo(weak, *chosen));
            });
        });
}

void Coordinator::importHistory() {
    if (const auto lock = model_->historyImportLock()) {
        showAlert(AlertMessage(lock->message()), AlertTitle("History can't be imported right now"));
        return;
    }
    // One import question at a time: from the press until the question is answered, another press does nothing.
    auto asking = askOnce("import history");
    // An empty token means another import question still holds it.
    if (!asking)
        return;
    OpenPanelRequest request;
    request.message = "Choose a Quillmark History file exported on another Mac.";
    request.kind = "history";
    request.prompt = "Import";
    request.extensions = {"zip"};
    dialogs_->openPanel(request, nullptr,
                        [weak = weakSelf(), asking](std::optional<std::filesystem::path> chosen) mutable {
                            auto* self = alive(weak);
                            // The token moves on into the coroutine when a file was chosen.
                            if (self && chosen)
                                self->startTask(askToImport(weak, *chosen, std::move(asking)));
                            // After a cancelled panel this frees the token at once; after the move
                            // above there is nothing left to release.
                            asking.reset();
                        });
}

void Coordinator::showImportResult(const HistoryImportResult& result) {
    bool someNeedAStep = false;
    for (const Uuid& id : result.addedProjectIDs) {
        // An added project that can't be found any more is skipped. One project with a readiness
        // problem settles the wording, so the loop stops there.
        if (const auto project = model_->project(id); project && model_->readinessProblem(*project)) {
            someNeedAStep = true;
            break;
        }
    }
    AlertRequest request;
    request.messageText = "History imported";
    request.informativeText = coordination::importResultText(result, someNeedAStep);
    request.buttons = {AlertButton{"OK"}};
    dialogs_->alert(request, nullptr);
}

} // namespace qm

/*
 * Changes what a project is called inside the app and where its Xcode container is. Both edits
 * start with a dialog on the main window and do nothing without one; the dialog's callback holds
 * the coordinator weakly, then starts a model task. A rename is turned down before the question if
 * the project's settings are locked, while a failed move is reported after the attempt.
 */
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"

namespace qm {

namespace {

using coordination::alive;

/// Points the project at the chosen container; a refusal is shown under the name it had when the panel opened.
Task<void> locate(std::weak_ptr<Coordinator*> weak, Project project, std::filesystem::path chosen) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    // The message is kept until the try block is left, and the coordinator is looked up again
    // before the alert, because it may have gone while the model worked.
    std::optional<std::string> failure;
    try {
        co_await self->model().locateProject(project.id, chosen);
    } catch (const CancellationError&) {
        // A cancellation derives no message: it is passed on so that the task ends without an
        // alert. This handler has to stand before the general one, which could otherwise take it
        // for a failure.
        throw;
    } catch (const std::exception& error) {
        failure = userFacingMessage(error);
    }
    if (failure && (self = alive(weak)))
        self->showAlert(AlertMessage(*failure), AlertTitle(coordination::notMovedTitle(project.name)));
}

} // namespace

void Coordinator::rename(const Uuid& projectID) {
    const auto project = model_->project(projectID);
    QWidget* window = mainWindow();
    if (!project || window == nullptr)
        return;
    // The lock's own text becomes the explanation, so the user reads why the name is fixed for now
    // instead of typing one that would be refused.
    if (const auto lock = model_->settingsLock(projectID)) {
        AlertRequest refusal;
        refusal.messageText = text::sentence("{} can't be renamed right now", project->name);
        refusal.informativeText = *lock;
        refusal.buttons = {AlertButton{"OK"}};
        dialogs_->alert(refusal, window);
        return;
    }
    AlertRequest request;
    request.messageText = text::sentence("Rename {}", project->name);
    request.informativeText = "This name is only for Quillmark: the sidebar, notifications, and the folder for future "
                              "releases. Your Xcode project and the app people install keep their names.";
    request.textField = AlertTextField{project->name, project->name, "Name", false};
    request.buttons = {AlertButton{"Rename"}, AlertButton{"Cancel", false, true}};
    // Buttons answer by their position in the request: 0 is Rename and 1 is Cancel, so reordering
    // the list above would change what this test accepts.
    dialogs_->alert(request, window, [weak = weakSelf(), projectID](AlertAnswer answer) {
        auto* self = alive(weak);
        if (!self || answer.button != 0u)
            return;
        // The model trims, shortens and refuses; the text goes to it as typed.
        self->startTask(self->model().renameProject(answer.text, projectID));
    });
}

void Coordinator::locateProject(const Project& project) {
    OpenPanelRequest request;
    request.message = text::sentence("Choose {}'s Xcode project or workspace.", project.name);
    request.kind = "xcodeProject";
    request.prompt = "Choose";
    request.extensions = xcodeContainerExtensions();
    request.packageExtensions = xcodeContainerExtensions();
    QWidget* window = mainWindow();
    if (window == nullptr)
        return;
    // The project is captured by value, so the task still has its id and name however long the
    // panel stays open. A panel closed without a choice gives no path and starts nothing.
    dialogs_->openPanel(request, window, [weak = weakSelf(), project](std::optional<std::filesystem::path> chosen) {
        auto* self = alive(weak);
        if (self && chosen)
            self->startTask(locate(weak, project, *chosen));
    });
}

} // namespace qm

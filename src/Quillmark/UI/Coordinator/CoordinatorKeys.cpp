/*
 * Restores a project's update key from a backup file and shows the sheet for changing the
 * notarization key. A restore goes from the file panel into a coroutine that outlives the panel,
 * so it holds the coordinator weakly and the window through a QPointer. The notarization sheet
 * exists once at a time: notaryKeySheet_ remembers it, and a new request brings it forward. It is
 * attached to the settings window when that is active, and otherwise goes through presentSheet.
 */
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/KeyBackupFile.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"

namespace qm {

namespace {

using coordination::alive;

/// Restores the key, then continues the job that stopped for it. A failed restore is shown on the window the panel
/// was on and leaves the job where it is.
Task<void> restoreThenResume(std::weak_ptr<Coordinator*> weak, Project project, std::filesystem::path backup,
                             std::optional<ReleaseJob> job, QPointer<QWidget> window) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    // The failure is kept as text and shown after the catch blocks, because the coordinator has to
    // be looked up again first.
    std::optional<std::string> failure;
    try {
        co_await self->model().restoreKeyBackup(project.id, backup);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        failure = userFacingMessage(error);
    }
    if (!(self = alive(weak)))
        co_return;
    if (failure) {
        // The window may have closed during the restore; the QPointer then gives null instead of a
        // dangling pointer.
        AlertRequest request;
        request.messageText = "The update key wasn't restored";
        request.informativeText = *failure;
        request.buttons = {AlertButton{"OK"}};
        self->context().dialogs.alert(request, window.data());
        co_return;
    }
    // Reached only after a successful restore. Without a job there is nothing to continue, and the
    // restore stands alone.
    if (job)
        co_await coordination::awaitShowingErrors(weak, coordination::resumeJob(self->model().env.engine, job->id));
}

} // namespace

void Coordinator::restoreKeyBackup(const Project& project, const std::optional<ReleaseJob>& job, QWidget* window) {
    OpenPanelRequest request;
    request.message = text::sentence("Choose {}'s update key backup, usually named \u201c{}\u201d.", project.name,
                                     keyBackupFileTitle(project.name));
    request.prompt = "Restore";
    request.kind = "keyBackup";
    // The caller's window wins, then the main window; with neither, no panel opens.
    QWidget* on = window != nullptr ? window : mainWindow();
    if (on == nullptr)
        return;
    dialogs_->openPanel(request, on,
                        [weak = weakSelf(), project, job,
                         shownOn = QPointer<QWidget>(on)](std::optional<std::filesystem::path> chosen) {
                            auto* self = alive(weak);
                            if (!self || !chosen)
                                return;
                            self->startTask(restoreThenResume(weak, project, *chosen, job, shownOn));
                        });
}

void Coordinator::showNotaryKeySheet() {
    if (model_->isNotaryKeyInUse()) {
        showAlert(AlertMessage("A release is working with the current key. Change it when the release finishes."),
                  AlertTitle("The notarization key can't change right now"), settingsWindowIfKey());
        return;
    }
    // One key sheet in the whole app: the open one comes forward, on whichever window it is.
    if (notaryKeySheet_ && (notaryKeySheet_->isVisible() || notaryKeySheet_.data() == waitingSheet())) {
        // The owner is shown and raised first, since a sheet can't come forward usefully on a
        // hidden or covered window.
        if (QWidget* owner = notaryKeySheet_->parentWidget()) {
            owner->window()->show();
            owner->window()->raise();
        }
        notaryKeySheet_->raise();
        notaryKeySheet_->activateWindow();
        return;
    }
    if (!sheets_.notaryKey) {
        notBuiltYet("The notarization key sheet");
        return;
    }
    // The sheet closes through this, also after it is gone (a check that outlives a cancelled sheet still ends).
    auto shown = std::make_shared<QPointer<QDialog>>();
    auto onClose = [shown] {
        if (QDialog* sheet = shown->data()) {
            sheet->hide();
            sheet->deleteLater();
        }
    };
    // The pointer behind onClose is still empty while the sheet is being built, so a close call
    // during that time does nothing.
    auto sheet = sheets_.notaryKey(context(), onClose);
    if (!sheet)
        return;
    *shown = sheet.get();
    // Remembered before ownership moves on below, as the unique pointer is empty afterwards.
    notaryKeySheet_ = sheet.get();
    QWidget* settings = settingsWindowIfKey();
    if (settings == nullptr) {
        presentSheet(std::move(sheet));
        return;
    }
    // From here Qt owns the sheet: the settings window as its parent, or its own close through
    // WA_DeleteOnClose, deletes it.
    QDialog* onSettings = sheet.release();
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget inside the settings window.
    onSettings->setParent(settings, onSettings->windowFlags() | Qt::Dialog);
    onSettings->setAttribute(Qt::WA_DeleteOnClose);
    onSettings->setWindowModality(Qt::WindowModal);
    onSettings->open();
}

// Visible alone isn't enough: with settings open behind another window this gives null, and the
// sheet is presented the ordinary way.
QWidget* Coordinator::settingsWindowIfKey() const {
    return settingsWindow_ && settingsWindow_->isVisible() && settingsWindow_->isActiveWindow() ? settingsWindow_.get()
                                                                                                : nullptr;
}

} // namespace qm

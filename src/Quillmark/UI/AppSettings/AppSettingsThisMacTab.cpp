// The This Mac tab: where each release's three files go, and the newest change Quillmark made to the app's Xcode
// project with its undo.
#include "Platform/Text/Isolation.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qm {

namespace {
// Serves both to write the error and to recognise it later: undoChange clears an error only if it
// starts with this text.
constexpr std::string_view undoFailurePrefix = "Undo didn't finish: ";
} // namespace

using appsettings::SettingsRow;

// Builds the widgets and connects them, but fills in no values. renderThisMac uses the member
// pointers set here without testing them, so this page has to be built before it is rendered.
QWidget* AppSettingsView::makeThisMacPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("thisMacPage"));
    auto* form = makeForm(page);

    auto* folder = new QWidget;
    auto* folderLine = new QHBoxLayout(folder);
    folderLine->setContentsMargins(0, 0, 0, 0);
    folderLine->setSpacing(6);
    // Eliding in the middle keeps both the start of the path and the folder's own name readable
    // when the row is narrow.
    releaseFolderText_ = new kit::ElidedLabel(Qt::ElideMiddle);
    releaseFolderText_->setObjectName(QStringLiteral("releaseFolder"));
    releaseFolderText_->setForegroundRole(QPalette::PlaceholderText);
    folderLine->addWidget(releaseFolderText_, 1);
    auto* show =
        appsettings::symbolButton("arrow.up.forward.square", QStringLiteral("Show in Finder"), "showReleaseFolder");
    connect(show, &QPushButton::clicked, this, &AppSettingsView::showReleaseFolder);
    folderLine->addWidget(show);
    auto* choose = appsettings::plainButton(QStringLiteral("Choose…"), "chooseReleaseFolder");
    connect(choose, &QPushButton::clicked, this, &AppSettingsView::chooseReleaseFolder);
    folderLine->addWidget(choose);
    releaseFolderDefaultButton_ = appsettings::plainButton(QStringLiteral("Default"), "releaseFolderDefault");
    connect(releaseFolderDefaultButton_, &QPushButton::clicked, this,
            [this] { editDrafts([](AppSettingsDrafts& d) { d.releaseFolder.clear(); }); });
    folderLine->addWidget(releaseFolderDefaultButton_);
    addRow(form, SettingsRow::releaseFolder, QStringLiteral("Release folder"), folder);

    auto* changes = new QWidget;
    auto* changesLine = new QHBoxLayout(changes);
    changesLine->setContentsMargins(0, 0, 0, 0);
    changeText_ = kit::secondaryLabel(QString(), 13);
    changeText_->setObjectName(QStringLiteral("projectChange"));
    changesLine->addWidget(changeText_, 1);
    undoButton_ = appsettings::plainButton(QStringLiteral("Undo…"), "undoChange");
    connect(undoButton_, &QPushButton::clicked, this, &AppSettingsView::askToUndo);
    changesLine->addWidget(undoButton_, 0, Qt::AlignVCenter);
    addRow(form, SettingsRow::projectChanges, QStringLiteral("Project changes"), changes);
    return page;
}

std::filesystem::path AppSettingsView::defaultReleaseFolder() const {
    // If the project is gone, the name below is empty and the result is the releases root itself.
    const auto project = context_.model.project(projectID_);
    // The folder the pipeline writes into: the name as one folder component.
    return appsettings::defaultReleaseFolder(context_.model.env.pipeline.releasesRoot,
                                             project ? ReleaseNaming::folderComponent(project->name) : std::string());
}

void AppSettingsView::renderThisMac(const Project& stored) {
    // The drafted folder wins, and an empty draft shows the path that the default stands for. The
    // Default button further down is visible only while a folder is drafted.
    const std::string folder = drafts_.releaseFolder.empty() ? defaultReleaseFolder().string() : drafts_.releaseFolder;
    // The home folder is shortened before the path is isolated, because the shortening looks for
    // the plain path text.
    releaseFolderText_->setFullText(
        kit::qs(text::isolatedPath(appsettings::abbreviatingHome(folder, context_.model.env.paths.home.string()))));
    releaseFolderDefaultButton_->setVisible(!drafts_.releaseFolder.empty());
    // Without a backup there is nothing to undo, so the button is hidden and the release lock
    // isn't looked up.
    if (drafts_.backups.empty()) {
        changeText_->setText(kit::qs(text::sentence("Quillmark hasn't changed {}.", stored.name)));
        undoButton_->setVisible(false);
        return;
    }
    changeText_->setText(kit::qs(appsettings::projectChangeText(drafts_.backups.front())));
    undoButton_->setVisible(true);
    // Read again on each render, so the button follows the lock. While it holds, the button stays
    // visible but disabled, and its tooltip gives the lock's reason.
    const auto lock = context_.model.releaseLock(projectID_);
    undoButton_->setEnabled(!lock);
    undoButton_->setToolTip(lock ? kit::plainToolTip(QString::fromUtf8(lock->what())) : QString());
}

void AppSettingsView::showReleaseFolder() {
    const std::filesystem::path folder =
        drafts_.releaseFolder.empty() ? defaultReleaseFolder() : std::filesystem::path(drafts_.releaseFolder);
    // With an error code passed in, exists doesn't throw. A folder that can't be checked counts as
    // absent, and its parent is shown instead, as happens before anything has created the folder.
    std::error_code error;
    if (std::filesystem::exists(folder, error))
        context_.workspace.reveal(folder);
    else
        context_.workspace.reveal(folder.parent_path());
}

void AppSettingsView::chooseReleaseFolder() {
    OpenPanelRequest request;
    request.message = "Choose where Quillmark puts each release's three files.";
    request.kind = "releaseFolder";
    request.chooseFolders = true;
    // The panel can outlast the view, so the callback holds a QPointer, which turns null when the
    // view is destroyed. An empty choice leaves the draft unchanged.
    context_.dialogs.openPanel(request, nullptr, [view = QPointer(this)](std::optional<std::filesystem::path> chosen) {
        if (view && chosen)
            view->editDrafts([&](AppSettingsDrafts& d) { d.releaseFolder = chosen->string(); });
    });
}

void AppSettingsView::askToUndo() {
    if (drafts_.backups.empty())
        return;
    const BackupRecord backup = drafts_.backups.front();
    // Keeps the very record the alert describes. undoChange acts on this copy, so a backup list
    // that changes while the alert is open can't switch the undo to another change.
    drafts_.undoTarget = backup;
    const auto project = context_.model.project(projectID_);
    AlertRequest request;
    request.messageText = project ? text::sentence("Undo this change to {}?", project->name)
                                  : std::string("Undo this change to the project?");
    request.informativeText = appsettings::undoMessage(backup);
    request.style = AlertStyle::warning;
    request.buttons = {AlertButton{"Undo", true, false}, AlertButton{"Cancel", false, true}};
    context_.dialogs.alert(request, this, [view = QPointer(this)](AlertAnswer answer) {
        if (!view)
            return;
        // The answer is an index into request.buttons, so 0 is Undo. Reordering the buttons means
        // changing this test too. Any other answer drops the target, so no later call can act on
        // it.
        if (answer.button == 0u)
            view->undoChange();
        else
            view->drafts_.undoTarget.reset();
    });
}

void AppSettingsView::undoChange() {
    if (!drafts_.undoTarget)
        return;
    const BackupRecord backup = *drafts_.undoTarget;
    // Cleared before the task starts, so a second call finds no target and returns without
    // starting another undo.
    drafts_.undoTarget.reset();
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame, while captures would go away with this local lambda when undoChange
    // returns. The model is passed by reference and has to outlive the task.
    auto task = [](QPointer<AppSettingsView> view, AppModel& model, BackupRecord backup, Uuid projectID) -> Task<void> {
        std::optional<std::string> failure;
        try {
            co_await model.undoBackup(std::move(backup), projectID);
        } catch (const CancellationError&) {
            // Cancellation is passed on to the task's owner instead of being turned into an error
            // message by the handler below.
            throw;
        } catch (const std::exception& error) {
            failure = std::string(undoFailurePrefix) + userFacingMessage(error);
        }
        // The view may have closed during the wait. The undo itself has already ended by then, and
        // only the display update is skipped.
        if (!view)
            co_return;
        if (failure) {
            view->drafts_.error = failure;
        } else {
            // The list is read again from the store's backup folder, so the tab moves on to the
            // next undoable change or to none. After a failure the old list stays.
            view->drafts_.backups = BackupManager(model.env.store->backupsFolder(projectID)).undoable();
            // An earlier undo's failure no longer holds once one went through.
            if (view->drafts_.error && view->drafts_.error->starts_with(undoFailurePrefix))
                view->drafts_.error.reset();
        }
        view->render();
    };
    context_.model.startTask(task(QPointer(this), context_.model, backup, projectID_));
}

} // namespace qm

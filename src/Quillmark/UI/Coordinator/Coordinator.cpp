#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"

#include <QApplication>

#include <algorithm>
#include <string>

namespace qm {

Coordinator::Coordinator(AppModel& model, DialogService& dialogs, Workspace& workspace, MainQueue& mainQueue,
                         Clock& clock, Scheduler& scheduler, SheetFactory sheets)
    : model_(&model), dialogs_(&dialogs), workspace_(&workspace), mainQueue_(&mainQueue), clock_(&clock),
      scheduler_(&scheduler), sheets_(std::move(sheets)) {}

ScreenContext Coordinator::context() {
    return ScreenContext{*model_, *this, *dialogs_, *workspace_, *mainQueue_, *clock_, *scheduler_};
}

std::vector<QDialog*> Coordinator::presentedSheets() const {
    std::vector<QDialog*> open;
    for (const auto& sheet : presented_)
        if (sheet && sheet->isVisible())
            open.push_back(sheet.data());
    return open;
}

void Coordinator::presentSheet(std::unique_ptr<QDialog> sheet) {
    if (!sheet)
        return;
    ++sheetsPresented_;
    QWidget* window = mainWindow();
    if (window == nullptr) {
        log_.info("A sheet wasn't shown: there is no main window");
        return;
    }
    // One sheet at a time: the one open goes first. A sheet may refuse to close for now (the release sheet while
    // its release starts): the new one then waits until it has closed, and a newer one replaces it there.
    waiting_.reset();
    if (const auto open = presentedSheets(); !open.empty())
        open.front()->close();
    presented_.erase(std::remove_if(presented_.begin(), presented_.end(),
                                    [](const QPointer<QDialog>& s) { return !s || !s->isVisible(); }),
                     presented_.end());
    if (!presented_.empty()) {
        log_.info("A sheet waits for the open one to close");
        waiting_ = std::move(sheet);
        return;
    }
    QDialog* shown = sheet.release();
    presented_.emplace_back(shown);
    // Whichever way it ends (closed, or hidden and deleted), a sheet that waits for it comes next. A deletion is
    // followed up on a later turn: it may come from the main window going, children first.
    const auto next = [weak = weakSelf()] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->presentWaitingSheet();
    };
    QObject::connect(shown, &QDialog::finished, shown, next);
    QObject::connect(shown, &QObject::destroyed,
                     [next] { QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection); });
    showSheet(*shown, *window);
}

void Coordinator::presentWaitingSheet() {
    if (!waiting_ || !presentedSheets().empty())
        return;
    presentSheet(std::move(waiting_));
}

std::shared_ptr<void> Coordinator::askOnce(std::string question) {
    if (!asking_.insert(question).second)
        return nullptr;
    class Hold final {
    public:
        Hold(std::weak_ptr<Coordinator*> coordinator, std::string question)
            : coordinator_(std::move(coordinator)), question_(std::move(question)) {}
        ~Hold() {
            if (const auto self = coordinator_.lock(); self && *self)
                (*self)->asking_.erase(question_);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::weak_ptr<Coordinator*> coordinator_;
        std::string question_;
    };
    return std::make_shared<Hold>(weakSelf(), std::move(question));
}

void Coordinator::showSheet(QDialog& sheet, QWidget& window) {
    sheet.setParent(&window, sheet.windowFlags() | Qt::Dialog);
    sheet.setAttribute(Qt::WA_DeleteOnClose);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
}

void Coordinator::startTask(Task<void> task) {
    model_->startTask(std::move(task));
}

Coordinator::Asked Coordinator::ask(const Uuid& projectID, bool presentsSheet) const {
    return Asked{projectID, presentsSheet, model_->selectedProjectID.get(), sheetsPresented_};
}

bool Coordinator::stillStands(const Asked& asked) const {
    if (!model_->project(asked.projectID))
        return false;
    if (!asked.presentsSheet)
        return true;
    return model_->selectedProjectID.get() == asked.selected && sheetsPresented_ == asked.sheetsPresented;
}

void Coordinator::dismissSheet() {
    const auto open = presentedSheets();
    if (!open.empty())
        open.back()->close();
}

void Coordinator::showAlert(const AlertMessage& message, const AlertTitle& title, QWidget* window) {
    AlertRequest request;
    request.messageText = title.text;
    request.informativeText = message.text;
    request.style = AlertStyle::informational;
    request.buttons = {AlertButton{"OK", false, false}};
    dialogs_->alert(request, window != nullptr ? window : mainWindow());
}

void Coordinator::showAppSettings(const Uuid& projectID, AppSettingsTab tab) {
    if (!model_->project(projectID))
        return;
    // The settings show the Sparkle version the project uses now.
    model_->refreshSparkleVersion(projectID);
    if (!sheets_.appSettings) {
        notBuiltYet("App Settings");
        return;
    }
    auto sheet = sheets_.appSettings(context(), projectID, tab);
    if (!sheet)
        return;
    sheet->setWindowTitle(QStringLiteral("App Settings"));
    presentSheet(std::move(sheet));
}

std::shared_ptr<CloudflareSetupSession> Coordinator::showHostingGuide(HostingGuideRequest request, QWidget* window) {
    if (!sheets_.hostingGuide) {
        notBuiltYet("The hosting guide");
        return nullptr;
    }
    // A sheet of the sheet that asks (App Settings, connect), so that sheet stays open beneath it.
    return sheets_.hostingGuide(context(), std::move(request), window ? window : mainWindow());
}

void Coordinator::showHistory(const Uuid& projectID) {
    if (!model_->project(projectID))
        return;
    if (!sheets_.history) {
        notBuiltYet("History");
        return;
    }
    if (!model_->isHistoryRead(projectID)) {
        // The sheet opens on the whole history, once load() has read it, unless the user has moved on.
        auto later = [](std::weak_ptr<Coordinator*> weak, Asked asked) -> Task<void> {
            Coordinator* self = coordination::alive(weak);
            if (!self)
                co_return;
            co_await self->model_->historyRead(asked.projectID);
            if ((self = coordination::alive(weak)) && self->stillStands(asked))
                self->showHistory(asked.projectID);
        };
        startTask(later(weakSelf(), ask(projectID, true)));
        return;
    }
    presentSheet(sheets_.history(context(), projectID));
}

void Coordinator::notBuiltYet(std::string_view operation) const {
    log_.info(std::string(operation) + " isn't available in this build yet");
}

} // namespace qm

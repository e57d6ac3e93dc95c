#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"

namespace qm {

void Coordinator::addApp() {
    QWidget* window = mainWindow();
    if (window == nullptr)
        return;
    OpenPanelRequest request;
    request.message = "Choose your app's Xcode project or workspace. Nothing is changed yet.";
    request.kind = "xcodeProject";
    request.prompt = "Choose";
    request.extensions = xcodeContainerExtensions();
    request.packageExtensions = xcodeContainerExtensions();
    dialogs_->openPanel(request, window,
                        [weak = std::weak_ptr<Coordinator*>(self_)](std::optional<std::filesystem::path> chosen) {
                            const auto self = weak.lock();
                            if (self && chosen)
                                (*self)->openProject(*chosen);
                        });
}

void Coordinator::openProject(const std::filesystem::path& given) {
    // However it came (command line, hand-over, drop, open panel), a path is taken as connections compare it, so
    // "Tally.xcodeproj/" is Tally.xcodeproj; anything else is refused in words, never dropped.
    const std::filesystem::path container = standardizedContainerPath(given);
    if (!isXcodeContainer(container)) {
        const std::string name = container.filename().empty() ? container.string() : container.filename().string();
        showAlert(AlertMessage("Quillmark connects an app through its Xcode project (.xcodeproj) or workspace "
                               "(.xcworkspace)."),
                  AlertTitle(coordination::notAnXcodeProjectTitle(name)));
        return;
    }
    const auto connected = model_->connectedProject(container);
    if (!connected) {
        presentConnectSheet(ConnectStart{container, Uuid::random(), std::nullopt, std::nullopt});
        return;
    }
    model_->selectedProjectID = connected->id;
    if (connected->readiness.kind == Readiness::Case::needsSetup) {
        setUp(*connected);
        return;
    }
    presentConnectSheet(ConnectStart{container, Uuid::random(), std::nullopt, *connected});
}

void Coordinator::setUp(const Project& project) {
    presentConnectSheet(ConnectStart{project.containerURL(), project.id, project.scheme, std::nullopt});
}

void Coordinator::presentConnectSheet(ConnectStart start) {
    if (!sheets_.connect) {
        notBuiltYet("Connecting an app");
        return;
    }
    // One connection per project: a connect sheet still open for the same container comes forward instead of a
    // second session reading it (the same project handed over twice, or opened again while it is read).
    const std::string container = standardizedContainerPath(start.container);
    std::erase_if(connectSheets_, [](const auto& each) { return !each.second; });
    for (const auto& [opened, sheet] : connectSheets_)
        if (opened == container && (sheet->isVisible() || sheet.data() == waitingSheet())) {
            sheet->raise();
            sheet->activateWindow();
            return;
        }
    auto sheet = sheets_.connect(context(), start);
    if (sheet)
        connectSheets_.emplace_back(container, QPointer<QDialog>(sheet.get()));
    presentSheet(std::move(sheet));
}

} // namespace qm

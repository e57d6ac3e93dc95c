#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/Model/AppModel.hpp"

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

void Coordinator::openProject(const std::filesystem::path& container) {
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
    presentSheet(sheets_.connect(context(), start));
}

} // namespace qm

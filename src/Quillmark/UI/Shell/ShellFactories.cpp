#include "Quillmark/UI/Shell/ShellFactories.hpp"

#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideOpener.hpp"
#include "Quillmark/UI/Shell/StubScreens.hpp"
#include "Quillmark/UI/Sidebar/SidebarViewController.hpp"
#include "Quillmark/UI/Tour/WelcomeTourViewController.hpp"
#include "Quillmark/UI/Welcome/WelcomeViewController.hpp"

#include "Quillmark/UI/AppSettings/AppSettingsSheet.hpp"
#include "Quillmark/UI/Connect/ConnectSheets.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/HowToController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"

namespace qm {

ScreenFactory defaultScreenFactory() {
    ScreenFactory screens;
    screens.sidebar = [](const ScreenContext& context) { return std::make_unique<SidebarViewController>(context); };
    screens.home = stubs::home;
    screens.progress = stubs::progress;
    screens.upload = stubs::upload;
    screens.feedUpload = stubs::feedUpload;
    screens.welcome = [](const ScreenContext& context) { return std::make_unique<WelcomeViewController>(context); };
    screens.welcomeTour = [](const ScreenContext& context) {
        return std::make_unique<WelcomeTourViewController>(context);
    };
    return screens;
}

SheetFactory defaultSheetFactory() {
    SheetFactory sheets;
    sheets.appSettings = makeAppSettingsSheet;
    sheets.history = stubs::historySheet;
    sheets.connect = [](const ScreenContext& context, const ConnectStart& start) {
        auto guide = [context](QWidget* parent, HostingGuideRequest request) -> QDialog* {
            return makeHostingGuide(context, parent, std::move(request));
        };
        return makeConnectSheet(context, start.container, start.projectID, start.scheme, start.alreadyConnected,
                                std::move(guide));
    };
    sheets.finishSetup = [](const ScreenContext& context, const Uuid& projectID) -> std::unique_ptr<QDialog> {
        return std::make_unique<FinishSetupController>(context, projectID);
    };
    sheets.howTo = [](const ScreenContext& context, const Problem& problem) -> std::unique_ptr<QDialog> {
        return std::make_unique<HowToController>(problem, context.workspace);
    };
    sheets.reviewChanges =
        [](const ScreenContext&, const SetupPlan& plan, const std::optional<std::filesystem::path>& projectDirectory,
           const std::string& applyTitle, std::function<void()> onApply) -> std::unique_ptr<QDialog> {
        return std::make_unique<ReviewChangesController>(plan, projectDirectory, applyTitle, std::move(onApply));
    };
    sheets.hostingGuide = openHostingGuide;
    return sheets;
}

} // namespace qm

/*
 * Fills the two tables of functions through which the shell builds its screens and sheets, so this
 * is where the shell's code meets the concrete controllers. Making a factory builds no widget:
 * each entry runs only when it is called, with the context and IDs of that moment. Most entries
 * pass their arguments straight to one controller, while a few reshape them first or hand over to
 * a function that does the building.
 */
#include "Quillmark/UI/Shell/ShellFactories.hpp"

#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideOpener.hpp"
#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/HomeViewController.hpp"
#include "Quillmark/UI/Screens/ProgressViewController.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Screens/UploadViewController.hpp"
#include "Quillmark/UI/Sidebar/SidebarViewController.hpp"
#include "Quillmark/UI/Tour/WelcomeTourViewController.hpp"
#include "Quillmark/UI/Welcome/WelcomeViewController.hpp"

#include "Quillmark/UI/AppSettings/AppSettingsSheet.hpp"
#include "Quillmark/UI/Connect/ConnectSheets.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/HowToController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Settings/NotaryKeyView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"

namespace qm {

// Sets every field of ScreenFactory. A field added there needs its line here too, since calling an
// empty std::function throws std::bad_function_call.
ScreenFactory defaultScreenFactory() {
    ScreenFactory screens;
    screens.sidebar = [](const ScreenContext& context) { return std::make_unique<SidebarViewController>(context); };
    screens.home = [](const ScreenContext& context, const Uuid& projectID) {
        return std::make_unique<HomeViewController>(context, projectID);
    };
    screens.progress = [](const ScreenContext& context, const Uuid& projectID, const Uuid& jobID) {
        return std::make_unique<ProgressViewController>(context, projectID, jobID);
    };
    // Shares its controller with feedUpload below; the Content value tells the two apart, here a
    // release known by its ID.
    screens.upload = [](const ScreenContext& context, const Uuid& projectID, const Uuid& releaseID) {
        return std::make_unique<UploadViewController>(context, projectID,
                                                      UploadViewController::Content::release(releaseID));
    };
    // The staged feed itself is passed on rather than an ID, as it is what this upload is about.
    screens.feedUpload = [](const ScreenContext& context, const Uuid& projectID, const StagedFeed& feed) {
        return std::make_unique<UploadViewController>(context, projectID,
                                                      UploadViewController::Content::stagedFeed(feed));
    };
    screens.welcome = [](const ScreenContext& context) { return std::make_unique<WelcomeViewController>(context); };
    screens.welcomeTour = [](const ScreenContext& context) {
        return std::make_unique<WelcomeTourViewController>(context);
    };
    return screens;
}

SheetFactory defaultSheetFactory() {
    SheetFactory sheets;
    // The function already fits the field, so it is assigned directly, as is openHostingGuide
    // below.
    sheets.appSettings = makeAppSettingsSheet;
    sheets.history = [](const ScreenContext& context, const Uuid& projectID) {
        return std::make_unique<HistoryController>(context, projectID);
    };
    // Version, notes and track are optional and are passed on as they come, so an absent one
    // reaches the sheet's make() still absent; nothing is filled in here.
    sheets.releaseSheet = [](const ScreenContext& context, const Uuid& projectID,
                             const std::optional<std::string>& version, const std::optional<std::string>& notes,
                             const std::optional<Uuid>& track, const GitState& git) {
        return ReleaseSheetController::make(context, projectID, version, notes, track, git);
    };
    sheets.connect = [](const ScreenContext& context, const ConnectStart& start) {
        // Lets the connect sheet open the hosting guide without knowing how one is made. The
        // context is captured by copy because this function goes along with the sheet and may be
        // called after the reference given to this lambda has gone.
        auto guide = [context](QWidget* parent, HostingGuideRequest request) -> QDialog* {
            return makeHostingGuide(context, parent, std::move(request));
        };
        // ConnectStart is taken apart here, so the sheet's maker gets its container, project,
        // scheme and connected flag as separate arguments.
        return makeConnectSheet(context, start.container, start.projectID, start.scheme, start.alreadyConnected,
                                std::move(guide));
    };
    sheets.finishSetup = [](const ScreenContext& context, const Uuid& projectID) -> std::unique_ptr<QDialog> {
        return std::make_unique<FinishSetupController>(context, projectID);
    };
    // Needs only the problem and the workspace, not the whole context.
    sheets.howTo = [](const ScreenContext& context, const Problem& problem) -> std::unique_ptr<QDialog> {
        return std::make_unique<HowToController>(problem, context.workspace);
    };
    // The context is left unnamed because the plan, the folder and the title are all this dialog
    // is given to show. The onApply callback is moved into the dialog, which from then on holds
    // the caller's action.
    sheets.reviewChanges =
        [](const ScreenContext&, const SetupPlan& plan, const std::optional<std::filesystem::path>& projectDirectory,
           const std::string& applyTitle, std::function<void()> onApply) -> std::unique_ptr<QDialog> {
        return std::make_unique<ReviewChangesController>(plan, projectDirectory, applyTitle, std::move(onApply));
    };
    sheets.hostingGuide = openHostingGuide;
    // The pane is chosen by the caller on each call, so the same entry can open the settings
    // window at different places.
    sheets.settingsWindow = [](const ScreenContext& context, SettingsPane pane) -> std::unique_ptr<QWidget> {
        return std::make_unique<SettingsWindowController>(context, pane);
    };
    // The caller's onClose moves into the view, as onApply does above.
    sheets.notaryKey = [](const ScreenContext& context, std::function<void()> onClose) -> std::unique_ptr<QDialog> {
        return std::make_unique<NotaryKeyView>(context, std::move(onClose));
    };
    return sheets;
}

} // namespace qm

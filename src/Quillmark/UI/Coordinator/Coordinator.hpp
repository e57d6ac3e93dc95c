#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/Model/UpdatePreferences.hpp"
#include "Quillmark/UI/Coordinator/SheetFactory.hpp"
#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// The one object that opens the main window's sheets, panels and alerts and carries out every problem-card
/// button and menu command that needs a dialog. Screens reach it through `Coordinating`. Created once at start-up
/// with the model and the services; the main window registers itself later, and every operation that needs the
/// window copes with its absence. Main thread only.
///
/// The operations are implemented by concern: Coordinator.cpp (sheets, alerts, App Settings, history),
/// CoordinatorProblemActions.cpp, CoordinatorReleaseStart.cpp, CoordinatorHistoryTransfer.cpp,
/// CoordinatorProjects.cpp, CoordinatorKeys.cpp, CoordinatorDiagnostics.cpp, CoordinatorRelocation.cpp,
/// CoordinatorStagedRelease.cpp, CoordinatorFeedImport.cpp, CoordinatorProjectEdits.cpp and
/// CoordinatorSettings.cpp; what their alerts say is in CoordinatorTexts.
class Coordinator final : public Coordinating {
public:
    /// Everything referred to must outlive the coordinator.
    Coordinator(AppModel& model, DialogService& dialogs, Workspace& workspace, MainQueue& mainQueue, Clock& clock,
                Scheduler& scheduler, SheetFactory sheets);
    Coordinator(const Coordinator&) = delete;
    Coordinator& operator=(const Coordinator&) = delete;

    /// The context screens and sheets are built with: this coordinator and its services.
    ScreenContext context();
    AppModel& model() const { return *model_; }

    /// The main window registers itself while it is made; held weakly.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    QWidget* mainWindow() const { return mainWindow_.data(); }
    /// The app's own update preferences, handed over at the end of start-up (the Settings window shows them).
    void setUpdatePreferences(UpdatePreferences* preferences) { updatePreferences_ = preferences; }
    UpdatePreferences* updatePreferences() const override { return updatePreferences_; }
    /// The Settings window once it was opened (hidden after it was closed); none before.
    QWidget* settingsWindow() const { return settingsWindow_.get(); }
    /// The sheets presented on the main window that are still open, oldest first.
    std::vector<QDialog*> presentedSheets() const;
    /// The sheet waiting for an open one that won't close yet; none when nothing waits.
    QDialog* waitingSheet() const { return waiting_.get(); }
    /// Holds a question an action asks, from the press until the question is answered: empty while the same
    /// question is already on its way or open, so a second press asks nothing. The question is free again when
    /// the last copy of the hold goes.
    std::shared_ptr<void> askOnce(std::string question);
    /// The maker's support address, where feedback goes (a setting of the build, handed over at start-up).
    void setSupportAddress(std::string address) { supportAddress_ = std::move(address); }
    const std::string& supportAddress() const { return supportAddress_; }
    /// The factories sheets of other areas are made with.
    const SheetFactory& sheets() const { return sheets_; }
    /// The coordinator as tasks and panels hold it: empty once it is gone.
    std::weak_ptr<Coordinator*> weakSelf() const { return self_; }
    /// Starts a main-thread task for an operation (the model owns it, so it ends when the model goes; it checks
    /// the coordinator through weakSelf after each wait).
    void startTask(Task<void> task);

    /// What a continuation was asked about, noted before it waits (for a history, git, a panel, the web, the model).
    /// The one rule for late answers: when it resumes it acts only while `stillStands`, else it does nothing, quietly.
    struct Asked {
        Uuid projectID;
        bool presentsSheet = false;
        std::optional<Uuid> selected;    ///< the app selected when it was asked
        std::uint64_t sheetsPresented{}; ///< how many sheets had been presented by then
    };
    /// Notes what is asked now: an operation on the app, or one that ends in a sheet.
    Asked ask(const Uuid& projectID, bool presentsSheet) const;
    /// Whether it still stands: the model still has the app, and for a sheet, the user hasn't moved on (the same app
    /// is selected and no sheet was presented since), so the sheet never replaces one opened meanwhile.
    bool stillStands(const Asked& asked) const;
    /// Shows a sheet window-modally on a window, closed for good when it ends.
    static void showSheet(QDialog& sheet, QWidget& window);

    // Sheets and alerts
    void presentSheet(std::unique_ptr<QDialog> sheet) override;
    void dismissSheet() override;
    void showAlert(const AlertMessage& message, const AlertTitle& title, QWidget* window = nullptr) override;
    void showAppSettings(const Uuid& projectID, AppSettingsTab tab) override;
    std::shared_ptr<CloudflareSetupSession> showHostingGuide(HostingGuideRequest request, QWidget* window) override;

    // Problem actions and releases
    void perform(Problem::Action action, const std::optional<Problem>& problem, const Uuid& projectID,
                 const std::optional<ReleaseJob>& job) override;
    void startRelease(const Uuid& projectID, const std::optional<std::string>& baseVersion,
                      const std::optional<std::string>& notes, const std::optional<Uuid>& track) override;
    void showHistory(const Uuid& projectID) override;
    void cancelStagedRelease(const Release& release) override;

    // History transfer
    void exportHistory() override;
    void importHistory() override;
    /// The last alert of an import: what was added, what each app gained, and whether some need a step here.
    void showImportResult(const HistoryImportResult& result);

    // Projects
    void addApp() override;
    void openProject(const std::filesystem::path& container) override;
    void setUp(const Project& project) override;
    void rename(const Uuid& projectID) override;
    void locateProject(const Project& project) override;

    // Keys
    void restoreKeyBackup(const Project& project, const std::optional<ReleaseJob>& job, QWidget* window) override;
    void showNotaryKeySheet() override;

    // Diagnostics and feedback
    void exportDiagnostics() override;
    void sendFeedback() override;

    // Feeds
    void importFeedFile(const Project& project) override;
    void rereadFeed(const Project& project) override;

    // Changes to a user's project
    void fixSandboxSettings(const Uuid& projectID, const std::optional<ReleaseJob>& job) override;
    void applyChanges(const SetupPlan& plan, const Uuid& projectID, const std::optional<ReleaseJob>& job) override;
    void addUpdaterFile(const Uuid& projectID) override;

    // Settings window and the developer tools
    void showSettings(const std::optional<SettingsPane>& pane) override;
    void openInXcode(const std::filesystem::path& file, std::optional<std::int64_t> line) override;
    void revealInFinder(const std::optional<Problem>& problem, const std::optional<ReleaseJob>& job) override;
    void openXcode() override;

private:
    /// The Settings window when it is shown and is the key window: the notary key sheet then opens on it.
    QWidget* settingsWindowIfKey() const;
    /// Logs that an operation has nothing to show yet.
    void notBuiltYet(std::string_view operation) const;
    /// The how-to sheet of a problem, titled with its title.
    void showHowTo(const Problem& problem);
    /// What a Release… pressed too early waits for before it asks again.
    enum class ReleaseWait {
        historyRead,      ///< the app's history is still being read: the sheet suggests its version once it is read
        notaryKeySettled, ///< a notary key is being stored: asks again once it is stored; a refused key asks nothing
    };
    /// Release… once `wait` has settled.
    void startOnceSettled(ReleaseWait wait, const Uuid& projectID, const std::optional<std::string>& baseVersion,
                          const std::optional<std::string>& notes, const std::optional<Uuid>& track);

    AppModel* model_;
    DialogService* dialogs_;
    Workspace* workspace_;
    MainQueue* mainQueue_;
    Clock* clock_;
    Scheduler* scheduler_;
    SheetFactory sheets_;
    QPointer<QWidget> mainWindow_;
    UpdatePreferences* updatePreferences_ = nullptr;
    std::unique_ptr<QWidget> settingsWindow_;
    /// The notary key sheet while it exists, on the Settings window or the main window: there is one at most.
    QPointer<QDialog> notaryKeySheet_;
    std::vector<QPointer<QDialog>> presented_;
    /// Every sheet presentSheet was given, counted: a late sheet asked for before one of them is dropped.
    std::uint64_t sheetsPresented_ = 0;
    /// The newest sheet asked for while the open one won't close yet: shown once that one has closed.
    std::unique_ptr<QDialog> waiting_;
    /// The connect sheets made, each with the standardized path of the container it connects.
    std::vector<std::pair<std::string, QPointer<QDialog>>> connectSheets_;
    /// The questions on their way or open (askOnce).
    std::set<std::string> asking_;
    /// The Release… requests that went on to wait, counted: the newest one wins, so a press for the app the user
    /// moved to replaces one still waiting, and the older one is dropped when its wait ends.
    std::uint64_t releaseRequests_ = 0;
    /// A Release… request about to wait: it takes the next number.
    std::uint64_t newReleaseRequest();
    /// Ends the wait of `request`: false when a newer request replaced it (it opens nothing).
    bool endReleaseRequest(std::uint64_t request);
    std::string supportAddress_;
    DiagnosticLog log_{"app"};
    /// Panels and tasks that may end after the coordinator hold this weakly and do nothing once it is gone.
    std::shared_ptr<Coordinator*> self_ = std::make_shared<Coordinator*>(this);
    /// A connect sheet for a start, presented (or dropped without a main window: its session still reads).
    void presentConnectSheet(ConnectStart start);
    /// Shows the waiting sheet once no presented sheet is open any more.
    void presentWaitingSheet();
};

} // namespace qm

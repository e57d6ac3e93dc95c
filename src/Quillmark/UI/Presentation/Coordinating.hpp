#pragma once

#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace qm {

class CloudflareSetupSession;
class UpdatePreferences;

/// What the Cloudflare hosting guide is opened with, from App Settings or the connect sheet.
struct HostingGuideRequest {
    /// The app's name in the guide's sentences ("your app" when empty).
    std::string appName;
    /// The names the folder on a new address is made from, in order of preference: the app's name, its bundle ID.
    std::vector<std::string> folderNames;
    /// The app's address when it must stay as it is (copies of the app already check it); none lets the user type
    /// one.
    std::optional<CloudflareAppAddress> fixed;
    /// Receives the finished set-up or the tested key; the guide then closes (the opener may close it first).
    std::function<void(R2HostingResult)> onUse;
    /// Runs when the user closes the guide without a result.
    std::function<void()> onClose;
};

/// The body of a plain alert. A type of its own so that body and headline can't be passed the wrong way round.
struct AlertMessage {
    explicit AlertMessage(std::string text) : text(std::move(text)) {}
    std::string text;
};

/// The headline of a plain alert.
struct AlertTitle {
    explicit AlertTitle(std::string text) : text(std::move(text)) {}
    std::string text;
};

/// The tabs of an app's App Settings sheet, in order.
enum class AppSettingsTab { updates, build, signing, upload, thisMac };

/// The panes of the app-wide Settings window, in order.
enum class SettingsPane { general, apple, keys, advanced, about };

/// Everything a screen, a menu command or a sheet may ask of the one coordinator, which owns every sheet, panel
/// and alert of the main window and carries out every problem-card button. Screens never present anything
/// themselves: they call this. Main thread only; every operation returns at once (waiting happens in tasks the
/// coordinator starts) and reports its own failures.
class Coordinating {
public:
    virtual ~Coordinating() = default;

    // Sheets and alerts
    /// Shows a sheet on the main window, closing the one that is open first; there is never a queue of sheets.
    /// Takes the sheet; without a main window it is dropped unshown.
    virtual void presentSheet(std::unique_ptr<QDialog> sheet) = 0;
    /// Closes the sheet most recently presented on the main window, if any.
    virtual void dismissSheet() = 0;
    /// A plain alert with one "OK": on `window`, else on the main window, else application-modal.
    virtual void showAlert(const AlertMessage& message, const AlertTitle& title, QWidget* window = nullptr) = 0;
    /// The App Settings sheet of one project at one tab; nothing for a project the model doesn't know.
    virtual void showAppSettings(const Uuid& projectID, AppSettingsTab tab) = 0;
    /// The hosting guide over a fresh Cloudflare set-up session, window-modal on `window` (the sheet that asks).
    /// Gives the session, which the caller ends when it lets go (the guide ends it too when it goes away); none
    /// when the guide can't be shown.
    virtual std::shared_ptr<CloudflareSetupSession> showHostingGuide(HostingGuideRequest request, QWidget* window) = 0;

    // Problem actions and releases
    /// Carries out a problem card's button for a project (and the job the problem belongs to).
    virtual void perform(Problem::Action action, const std::optional<Problem>& problem, const Uuid& projectID,
                         const std::optional<ReleaseJob>& job) = 0;
    /// Every way into a release: checks readiness, steps around a staged release and opens the release sheet once.
    /// No base version, notes or track means the default feed with a suggested version.
    virtual void startRelease(const Uuid& projectID, const std::optional<std::string>& baseVersion,
                              const std::optional<std::string>& notes, const std::optional<Uuid>& track) = 0;
    /// The history sheet of a project.
    virtual void showHistory(const Uuid& projectID) = 0;
    virtual void cancelStagedRelease(const Release& release) = 0;

    // History transfer
    virtual void exportHistory() = 0;
    virtual void importHistory() = 0;

    // Adding, opening, renaming and locating projects
    /// Asks for an Xcode project or workspace and opens it.
    virtual void addApp() = 0;
    /// Connects a new app, or revisits a connected one, from a project or workspace path (a panel, a drop, a
    /// document handed to the app).
    virtual void openProject(const std::filesystem::path& container) = 0;
    /// Reopens the connect sheet of a connected project that still needs its setup.
    virtual void setUp(const Project& project) = 0;
    virtual void rename(const Uuid& projectID) = 0;
    virtual void locateProject(const Project& project) = 0;

    // Keys
    /// Asks for an update key backup and restores it, then resumes `job` when given. The panel goes on `window`,
    /// else on the main window.
    virtual void restoreKeyBackup(const Project& project, const std::optional<ReleaseJob>& job, QWidget* window) = 0;
    virtual void showNotaryKeySheet() = 0;

    // Diagnostics and feedback
    virtual void exportDiagnostics() = 0;
    virtual void sendFeedback() = 0;

    // Feeds
    /// Imports a project's live feed from a file the user picks.
    virtual void importFeedFile(const Project& project) = 0;
    /// Downloads a project's live feed again.
    virtual void rereadFeed(const Project& project) = 0;

    // Changes to a user's project
    virtual void fixSandboxSettings(const Uuid& projectID, const std::optional<ReleaseJob>& job) = 0;
    /// Applies a reviewed sandbox plan (the review sheet's "Apply Changes").
    virtual void applyChanges(const SetupPlan& plan, const Uuid& projectID, const std::optional<ReleaseJob>& job) = 0;
    virtual void addUpdaterFile(const Uuid& projectID) = 0;

    // Settings window and the developer tools
    /// The app-wide Settings window; a given pane rebuilds it on that pane, none reuses an open one.
    virtual void showSettings(const std::optional<SettingsPane>& pane) = 0;
    /// The app's own update preferences for the Settings window's About pane; none when no updater was started.
    virtual UpdatePreferences* updatePreferences() const = 0;
    /// A file in the editor, at a line when given.
    virtual void openInXcode(const std::filesystem::path& file, std::optional<std::int64_t> line) = 0;
    /// Shows the file a problem points at (inside the job's exported app when it lies in a built app).
    virtual void revealInFinder(const std::optional<Problem>& problem, const std::optional<ReleaseJob>& job) = 0;
    /// Starts Xcode, where there is one.
    virtual void openXcode() = 0;

protected:
    Coordinating() = default;
    Coordinating(const Coordinating&) = default;
    Coordinating& operator=(const Coordinating&) = default;
};

} // namespace qm

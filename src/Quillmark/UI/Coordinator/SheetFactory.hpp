#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/GitState.hpp"
#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qm {

/// How a connect sheet begins (Coordinator::openProject, Coordinator::setUp).
struct ConnectStart {
    std::filesystem::path container; ///< the .xcodeproj or .xcworkspace
    Uuid projectID;                  ///< a new one for a new app; the project's own to set it up again
    std::optional<std::string> scheme;
    /// Set: the app is connected and needs no setup; the sheet shows it as such.
    std::optional<Project> alreadyConnected;
};

/// How the coordinator builds the sheets that belong to other screen areas. The shell fills it in
/// (`defaultSheetFactory()` in Shell/ShellFactories.cpp), so the coordinator never links a screen area; an area
/// that lands adds its field here and its line there. An empty field means the sheet doesn't exist yet: the
/// operation that would show it logs and does nothing.
struct SheetFactory {
    /// The App Settings sheet of a project at a tab.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const Uuid& projectID, AppSettingsTab)> appSettings;
    /// The Cloudflare hosting guide on a window, with the session it made for the request.
    std::function<std::shared_ptr<CloudflareSetupSession>(const ScreenContext&, HostingGuideRequest, QWidget* window)>
        hostingGuide;
    /// The history sheet of a project.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const Uuid& projectID)> history;

    /// The connect sheet of a new connection that starts by reading the project (with the preferred scheme), or,
    /// given a connected project, by showing that app as connected already. The sheet owns its session and starts
    /// it once the current call has returned.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const ConnectStart&)> connect;
    /// The Finish Setup sheet of a project.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const Uuid& projectID)> finishSetup;
    /// The how-to sheet of a problem.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const Problem&)> howTo;
    /// The review of a plan as a confirmation: `applyTitle` on its button, `onApply` once it has closed.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, const SetupPlan& plan,
                                           const std::optional<std::filesystem::path>& projectDirectory,
                                           const std::string& applyTitle, std::function<void()> onApply)>
        reviewChanges;
    /// The release sheet of a project: the version and notes to prefill (start over), the track, the git state.
    std::function<std::unique_ptr<QDialog>(
        const ScreenContext&, const Uuid& projectID, const std::optional<std::string>& version,
        const std::optional<std::string>& notes, const std::optional<Uuid>& track, const GitState& git)>
        releaseSheet;
    /// The Settings window opened at a pane; the coordinator keeps it (closing only hides it).
    std::function<std::unique_ptr<QWidget>(const ScreenContext&, SettingsPane)> settingsWindow;
    /// The notary key sheet; it never closes itself but calls `onClose`, also after it is gone.
    std::function<std::unique_ptr<QDialog>(const ScreenContext&, std::function<void()> onClose)> notaryKey;
};

} // namespace qm

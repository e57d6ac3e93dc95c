#pragma once

#include "BuildEngine/SigningIdentityProviding.hpp"
#include "BundleInspection/CodeSignatureInspecting.hpp"
#include "Notarization/NotaryService.hpp"
#include "Notarization/Stapling.hpp"
#include "Persistence/FileStore.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Http/HTTPFetching.hpp"
#include "Platform/Keychain/Keychain.hpp"
#include "Platform/Notifications/NotificationCenter.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Quillmark/Model/AppPreferences.hpp"
#include "Quillmark/Model/ProcessActivity.hpp"
#include "Quillmark/Model/SecretStore.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"
#include "ReleaseCore/Engine/ReleaseStageServices.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "ReleasePipeline/PipelineConfiguration.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qm {

/// The long-lived services of one run, built once at start-up and handed to the app model. Live, the services
/// reach the real tools, the keychain, the web and the user's hosts; simulated, Apple (notary, stapling, signing
/// identities, update keys in files), Cloudflare, R2, FTP and the web work on local folders and the tools are the
/// stand-ins. Clients of Cloudflare, R2 and FTP are built per action from a project's settings; the simulation
/// roots decide which kind.
///
/// Services are shared objects: copies of the record share them. The platform services come first so they outlive
/// the engine, which uses them until it is destroyed.
struct AppEnvironment {
    /// The switch between live and simulated services: "1" in this environment variable simulates everything
    /// (run.sh sets it).
    static constexpr const char* simulationVariable = "QM_SIMULATE";
    /// The value of the switch that simulates Apple only: uploads, live checks and Cloudflare reach the real hosts
    /// App Settings names (`./run.sh --real-hosts`).
    static constexpr const char* simulateAppleOnly = "apple";
    /// The simulated Apple's answer for this run, by its raw value ("accept", "rejectUnsignedFile",
    /// "unavailableThenAccept"; `./run.sh --apple=…`): it stands over the QMSimulationScenario setting.
    static constexpr const char* simulationScenarioVariable = "QM_SIMULATION_SCENARIO";
    /// The desktop's own D-Bus bus, for notifications, when the session bus is another: run.sh gives the program a
    /// private session bus whose Secret Service keeps the simulation's secrets apart from the user's keyring.
    static constexpr const char* desktopBusVariable = "QM_DESKTOP_BUS";
    /// The reason the process activity is held with while a release works.
    static constexpr const char* activityReason = "Releasing an app";

    // What the platform provides on macOS, wired here.
    Paths paths;
    ToolPaths tools{ToolPaths::defaultRoot()};
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Defaults> defaults;
    std::shared_ptr<Keychain> keychain;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<ProcessActivity> processActivity;
    /// The app's own folder in the user's caches (compiled icons, derived data).
    std::filesystem::path cachesFolder;

    // The record.
    bool simulateApple = false;
    std::filesystem::path dataRoot;
    std::shared_ptr<FileStore> store;
    std::shared_ptr<ToolRunning> runner;
    std::shared_ptr<SparkleKeyStore> keyStore;
    std::shared_ptr<NotaryService> notary;
    std::shared_ptr<Stapling> stapler;
    std::shared_ptr<SigningIdentityProviding> identities;
    std::shared_ptr<CodeSignatureInspecting> codeSignature;
    PipelineConfiguration pipeline;
    std::shared_ptr<ReleaseStageServices> stages;
    std::shared_ptr<ReleaseEngine> engine;
    std::shared_ptr<HTTPFetching> fetcher;
    std::filesystem::path derivedDataRoot;
    std::shared_ptr<SecretStore> r2Secrets;
    std::optional<std::filesystem::path> simulatedCloudflareRoot;
    std::shared_ptr<SecretStore> ftpPasswords;
    std::optional<std::filesystem::path> simulatedFTPRoot;

    /// The app-wide preferences in `defaults`.
    AppPreferences preferences() const { return AppPreferences(*defaults); }
    /// The folder compiled and copied icons are made in before a project keeps them.
    std::filesystem::path iconsFolder() const { return cachesFolder / "Icons"; }

    /// Everything a simulated run may be given instead of its default.
    struct SimulationOptions {
        /// The run's folders: data, caches, logs and settings, and the simulated services' folders inside the
        /// data folder ("Simulation/…").
        Paths paths;
        /// The tool runner's environment; this process's when empty.
        std::map<std::string, std::string> toolEnvironment;
        std::optional<ToolPaths> tools;
        std::shared_ptr<Clock> clock;                      ///< the system clock when null
        std::shared_ptr<Keychain> keychain;                ///< in memory when null
        std::shared_ptr<NotificationCenter> notifications; ///< the desktop's when null
        std::shared_ptr<ProcessActivity> processActivity;  ///< none held when null
        /// Also log to the shared log file in the run's logs folder (the app does; tests don't).
        bool installLog = false;
        /// The simulated Apple's answer for the run; the QMSimulationScenario setting's when none.
        std::optional<SimulatedNotaryService::Scenario> scenario;
    };

    /// The live services on the folders `environment` names (XDG folders, HOME), in the order the app needs them:
    /// the log first, then the store, the tools and the release engine. Throws only the store's error, when the
    /// data folder can't be made.
    static AppEnvironment live(const std::map<std::string, std::string>& environment);
    /// live() on this process's environment.
    static AppEnvironment live();
    /// Apple, Cloudflare, R2, FTP and the web simulated on folders under the data folder, the stand-in tools.
    /// Throws only the store's error.
    static AppEnvironment simulated(SimulationOptions options);
    /// simulated() when `environment` asks for it (simulationVariable is "1"); the same with the real hosts and web
    /// when it is "apple"; else live(). A simulated run plays the scenario simulationScenarioVariable names. Either way the keychain is the session bus's Secret Service, where secrets
    /// outlive a restart; without one, saving a secret is refused with the reason.
    static AppEnvironment fromEnvironment(const std::map<std::string, std::string>& environment);

    /// Where a simulated run keeps its simulated services.
    static std::filesystem::path simulationFolder(const Paths& paths) { return paths.dataFolder() / "Simulation"; }
    /// The Xcode archives folder under a home folder.
    static std::filesystem::path archivesFolder(const std::filesystem::path& home) {
        return home / "Library" / "Developer" / "Xcode" / "Archives";
    }
};

} // namespace qm

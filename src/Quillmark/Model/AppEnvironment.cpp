/*
 * Builds the services of one run and wires them together, on the real tools and hosts or on
 * simulated ones. Both ways take the same path: platformPart sets folders, clock, defaults and
 * log, then come keychain, notifications, store and the tool-backed services, and buildEngine
 * joins them into the pipeline and engine. The fetcher and secret stores follow, since the engine
 * isn't built from them. fromEnvironment chooses the way and, when Apple alone is simulated, swaps
 * the host side of the finished record.
 */
#include "Quillmark/Model/AppEnvironment.hpp"

#include "BuildEngine/KeychainSigningIdentities.hpp"
#include "BuildEngine/SimulatedSigningIdentities.hpp"
#include "BundleInspection/CodesignInspector.hpp"
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Cloudflare/SimulatedWeb.hpp"
#include "Diagnostics/DiagnosticFile.hpp"
#include "Notarization/LiveStapler.hpp"
#include "Notarization/NotarytoolService.hpp"
#include "Notarization/SimulatedNotaryService.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "Platform/Notifications/FreedesktopNotificationCenter.hpp"
#include "Platform/Notifications/NotificationSettings.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/KeychainSecretStore.hpp"
#include "Quillmark/Model/SimulatedFTPSites.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleasePipeline/LiveStageServices.hpp"
#include "SparkleSigning/FileSparkleKeyStore.hpp"
#include "SparkleSigning/KeychainSparkleKeyStore.hpp"

#include <chrono>
#include <system_error>

namespace qm {

namespace {

/// Stands in for the desktop's notification service when the session has none: posts go nowhere, so
/// notifications are off; the desktop's settings may still be there to open.
class UnreachableNotificationCenter final : public NotificationCenter {
public:
    void post(const DesktopNotification&) override {}
    void withdrawAll() override {}
    void setActionHandler(ActionHandler) override {}
    bool notificationsOff() override { return true; }
    bool openSettings() override {
        return notificationSettings::open(
            notificationSettings::applicationFolders(ProcessToolRunner::processEnvironment()));
    }
};

/// The desktop's notification service: on the session bus, or on the desktop's bus when the run named it apart
/// (run.sh gives the program a session bus of its own for its Secret Service).
std::shared_ptr<NotificationCenter> desktopNotifications(const std::map<std::string, std::string>& environment = {}) {
    FreedesktopNotificationCenter::Options options;
    // An empty variable counts as unset, and the options then keep their default address.
    if (const auto desktop = environment.find(AppEnvironment::desktopBusVariable);
        desktop != environment.end() && !desktop->second.empty())
        options.busAddress = desktop->second;
    try {
        return std::make_shared<FreedesktopNotificationCenter>(options);
    } catch (const std::exception&) {
        return std::make_shared<UnreachableNotificationCenter>();
    }
}

/// The update framework's helper tools lie beside the tool root, as Contents/Helpers beside the app's tools.
std::filesystem::path helpersFolder(const ToolPaths& tools) {
    // For a tool root /opt/app/Tools this gives /opt/app/Helpers.
    return tools.root().parent_path() / "Helpers";
}

/// Steps 1 and 2 of the build: the folders, the platform services and the log, before anything can fail.
AppEnvironment platformPart(Paths paths, ToolPaths tools, std::shared_ptr<Clock> clock, bool installLog) {
    AppEnvironment env;
    // The parameter is moved from here, so the folders below are read from env.paths.
    env.paths = std::move(paths);
    env.tools = std::move(tools);
    env.clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
    env.dataRoot = env.paths.dataFolder();
    env.cachesFolder = env.paths.cachesFolder();
    env.derivedDataRoot = env.cachesFolder / "DerivedData";
    env.defaults = std::make_shared<Defaults>(Defaults::standardFile(env.paths));
    // Both callers create the store only after this returns, so the log is set up before the store
    // can write to it.
    if (installLog)
        DiagnosticFile::shared().configure(env.paths.logsFolder());
    return env;
}

/// Steps 7 to 9: the stages' configuration and the engine, once the services they use exist.
void buildEngine(AppEnvironment& env) {
    // Expects clock, runner, store, key store, notary, stapler, signature inspector and identities
    // to be set. The pipeline takes the pointers as they are now; replacing one in env afterwards
    // doesn't change what the pipeline holds.
    const auto archives = AppEnvironment::archivesFolder(env.paths.home);
    const auto preferences = env.preferences();

    PipelineConfiguration& pipeline = env.pipeline;
    pipeline.simulateApple = env.simulateApple;
    pipeline.runner = env.runner;
    pipeline.store = env.store;
    pipeline.keyStore = env.keyStore;
    pipeline.notary = env.notary;
    pipeline.stapler = env.stapler;
    pipeline.codeSignature = env.codeSignature;
    pipeline.identities = env.identities;
    pipeline.derivedDataRoot = env.derivedDataRoot;
    pipeline.archivesRoot = archives;
    // Read once: a new releases folder takes effect at the next start.
    pipeline.releasesRoot = preferences.releasesRoot().value_or(PipelineConfiguration::defaultReleasesRoot(archives));
    pipeline.defaultNotaryProfile = preferences.notaryProfileReader();
    pipeline.minimumFreeBytes = PipelineConfiguration::standardMinimumFreeBytes;
    pipeline.tools = env.tools;
    // The lambda keeps its own share of the clock, so it stays usable wherever the pipeline is
    // copied.
    pipeline.now = [clock = env.clock] { return time::toTimestamp(clock->now()); };

    env.stages = std::make_shared<LiveStageServices>(pipeline);
    // The engine is handed the objects themselves, not shares of them. The record owns them, and
    // as its members are destroyed in reverse order of declaration, the last copy lets go of the
    // engine before the stages, store and clock. They live on the heap, so moving the record
    // leaves them where they are.
    env.engine = std::make_shared<ReleaseEngine>(*env.stages, *env.store, EngineTiming::standard(), *env.clock,
                                                 DiagnosticLog("engine"));
}

void buildSecretStores(AppEnvironment& env) {
    env.r2Secrets = std::make_shared<KeychainSecretStore>(KeychainSecretStore::r2Secrets(*env.keychain));
    env.ftpPasswords = std::make_shared<KeychainSecretStore>(KeychainSecretStore::ftpPasswords(*env.keychain));
}

} // namespace

AppEnvironment AppEnvironment::live(const std::map<std::string, std::string>& environment) {
    AppEnvironment env =
        platformPart(Paths::fromEnvironment(environment), ToolPaths::fromEnvironment(environment), nullptr, true);
    env.keychain = std::make_shared<SecretServiceKeychain>();
    env.notifications = desktopNotifications(environment);
    env.processActivity = std::make_shared<NoProcessActivity>();

    // The store gets a bare pointer and no share of the clock. The record declares clock before
    // store and so releases it after.
    env.store = std::make_shared<FileStore>(env.dataRoot, DiagnosticLog("persistence"), env.clock.get());

    // One runner serves the key store, notary, stapler, inspector and pipeline, so they all run
    // tools with the same environment.
    auto runner = std::make_shared<ProcessToolRunner>(environment);
    env.runner = runner;
    env.keyStore = std::make_shared<KeychainSparkleKeyStore>(
        *runner, SparkleTools::inHelpersFolder(helpersFolder(env.tools)), *env.keychain);
    env.notary = std::make_shared<NotarytoolService>(*runner, env.tools);
    env.stapler = std::make_shared<LiveStapler>(*runner, env.tools);
    env.identities =
        std::make_shared<KeychainSigningIdentities>(KeychainSigningIdentities::identitiesFolder(env.dataRoot));
    env.codeSignature = std::make_shared<CodesignInspector>(*runner, env.tools);

    buildEngine(env);
    env.fetcher = std::make_shared<CurlFetcher>();
    buildSecretStores(env);
    return env;
}

AppEnvironment AppEnvironment::live() {
    return live(ProcessToolRunner::processEnvironment());
}

AppEnvironment AppEnvironment::simulated(SimulationOptions options) {
    const auto environment =
        options.toolEnvironment.empty() ? ProcessToolRunner::processEnvironment() : options.toolEnvironment;
    AppEnvironment env = platformPart(options.paths, options.tools.value_or(ToolPaths::fromEnvironment(environment)),
                                      options.clock, options.installLog);
    // Set before buildEngine, which copies the flag into the pipeline.
    env.simulateApple = true;
    env.keychain = options.keychain ? options.keychain : std::make_shared<InMemoryKeychain>();
    env.notifications = options.notifications ? options.notifications : desktopNotifications();
    env.processActivity = options.processActivity ? options.processActivity : std::make_shared<NoProcessActivity>();

    env.store = std::make_shared<FileStore>(env.dataRoot, DiagnosticLog("persistence"), env.clock.get());

    const auto simulation = simulationFolder(env.paths);
    auto runner = std::make_shared<ProcessToolRunner>(environment);
    env.runner = runner;
    env.keyStore = std::make_shared<FileSparkleKeyStore>(simulation / "Keys", *runner,
                                                         SparkleTools::inHelpersFolder(helpersFolder(env.tools)));
    // One object acts as both notary and stapler, so stapling meets the same simulated Apple that
    // notarized.
    auto notary = std::make_shared<SimulatedNotaryService>(
        simulation / "Apple", std::chrono::seconds(3),
        [defaults = env.defaults, chosen = options.scenario] {
            // Evaluated at each call: a scenario given for the run wins; otherwise the setting is
            // read at that moment, so a change to it counts from the next call. The captured share
            // keeps the defaults alive as long as the lambda.
            return chosen.value_or(AppPreferences(*defaults).simulationScenario());
        },
        *env.clock);
    env.notary = notary;
    env.stapler = notary;
    // The date is reckoned once from the run's clock, so a fixed clock passed in the options makes
    // it fixed too.
    env.identities =
        std::make_shared<SimulatedSigningIdentities>(time::toTimestamp(env.clock->now()) + std::chrono::days(365));
    env.codeSignature = std::make_shared<CodesignInspector>(*runner, env.tools);

    buildEngine(env);
    // Both roots must be set before the fetcher is made, because building it dereferences them.
    env.simulatedCloudflareRoot = simulation / "Cloudflare";
    env.simulatedFTPRoot = simulation / "FTP";
    env.fetcher = std::make_shared<SimulatedWeb>(SimulatedCloudflare(*env.simulatedCloudflareRoot, {}, *env.clock),
                                                 simulatedFTPSites(env.store, *env.simulatedFTPRoot));
    buildSecretStores(env);
    return env;
}

AppEnvironment AppEnvironment::fromEnvironment(const std::map<std::string, std::string>& environment) {
    const auto switchValue = environment.find(simulationVariable);
    const bool appleOnly = switchValue != environment.end() && switchValue->second == simulateAppleOnly;
    // "1" simulates everything and "apple" Apple alone; an unset variable or another value, such
    // as "0", "true" or an empty one, runs live.
    if (switchValue == environment.end() || (switchValue->second != "1" && !appleOnly))
        return live(environment);
    SimulationOptions options;
    options.paths = Paths::fromEnvironment(environment);
    // Not empty here, since it holds the switch itself, so simulated() won't fall back to the
    // process's environment.
    options.toolEnvironment = environment;
    options.installLog = true;
    // Secrets outlive a restart as on a desktop; without a Secret Service they aren't kept, and saving says so.
    options.keychain = std::make_shared<SecretServiceKeychain>();
    options.notifications = desktopNotifications(environment);
    if (const auto chosen = environment.find(simulationScenarioVariable); chosen != environment.end())
        options.scenario = SimulatedNotaryService::scenario(chosen->second);
    AppEnvironment env = simulated(std::move(options));
    // The pipeline is given neither the fetcher nor the roots, so they can be replaced after the
    // engine is built. simulateApple stays true, and the simulated notary, stapler and identities
    // stay in place.
    if (appleOnly) {
        // No simulation roots: uploads go to the hosts' real clients, and live checks to the real web.
        env.simulatedCloudflareRoot.reset();
        env.simulatedFTPRoot.reset();
        env.fetcher = std::make_shared<CurlFetcher>();
    }
    return env;
}

} // namespace qm

#include "ModelHarness.hpp"

#include "Cloudflare/SimulatedWeb.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

std::map<std::string, std::string> liveEnvironment(const fs::path& home) {
    auto environment = ModelHarness().toolEnvironment();
    environment["HOME"] = home.string();
    environment["XDG_DATA_HOME"] = (home / "data").string();
    environment["XDG_CACHE_HOME"] = (home / "cache").string();
    environment["XDG_CONFIG_HOME"] = (home / "config").string();
    environment["XDG_STATE_HOME"] = (home / "state").string();
    return environment;
}

TEST(AppEnvironment, LiveServicesLiveOnTheUsersFolders) {
    TemporaryFolder folder("qm-env-");
    const fs::path home = folder.path();
    AppEnvironment env = AppEnvironment::live(liveEnvironment(home));
    EXPECT_FALSE(env.simulateApple);
    EXPECT_EQ(env.dataRoot, home / "data" / "Quillmark");
    EXPECT_EQ(env.store->root(), env.dataRoot);
    EXPECT_EQ(env.derivedDataRoot, home / "cache" / "Quillmark" / "DerivedData");
    EXPECT_TRUE(fs::is_directory(home / "state" / "Quillmark" / "Logs")) << "the log is installed first";
    EXPECT_EQ(env.simulatedCloudflareRoot, std::nullopt);
    EXPECT_EQ(env.simulatedFTPRoot, std::nullopt);
    EXPECT_NE(dynamic_cast<CurlFetcher*>(env.fetcher.get()), nullptr);
    EXPECT_EQ(env.pipeline.releasesRoot, home / "Library/Developer/Xcode/Archives/Quillmark/Releases");
    EXPECT_EQ(env.pipeline.archivesRoot, home / "Library/Developer/Xcode/Archives");
    EXPECT_EQ(env.pipeline.minimumFreeBytes, 2'000'000'000);
    EXPECT_FALSE(env.pipeline.simulateApple);
    ASSERT_NE(env.engine, nullptr);
}

TEST(AppEnvironment, TheReleasesFolderSettingIsTakenAsItIsAtStart) {
    ModelHarness h;
    h.preferences().setReleasesRoot(fs::path("/nowhere/at all"));
    AppEnvironment env = h.makeEnvironment();
    EXPECT_EQ(env.pipeline.releasesRoot, fs::path("/nowhere/at all")) << "it needn't exist";
    h.preferences().setReleasesRoot(h.root() / "elsewhere");
    EXPECT_EQ(env.pipeline.releasesRoot, fs::path("/nowhere/at all")) << "a change counts at the next start";
}

TEST(AppEnvironment, TheNotaryProfileIsReadAtEachUse) {
    ModelHarness h;
    EXPECT_EQ(h.env().pipeline.defaultNotaryProfile(), std::nullopt);
    h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, ""}, std::string("qm-notary-AB"));
    EXPECT_EQ(h.env().pipeline.defaultNotaryProfile(), "qm-notary-AB");
}

TEST(AppEnvironment, ADataFolderThatCantBeMadeFailsTheBuild) {
    TemporaryFolder folder("qm-env-");
    const fs::path home = folder.path();
    files::writeAtomically(home / "data", "a file where the data folder's parent should be");
    EXPECT_ANY_THROW(AppEnvironment::live(liveEnvironment(home)));
    EXPECT_TRUE(fs::is_directory(home / "state" / "Quillmark" / "Logs")) << "the log was installed before";
}

TEST(AppEnvironment, SimulationPutsEveryOutsideServiceUnderTheDataFolder) {
    ModelHarness h;
    const AppEnvironment& env = h.env();
    const fs::path simulation = env.dataRoot / "Simulation";
    EXPECT_TRUE(env.simulateApple);
    EXPECT_TRUE(env.pipeline.simulateApple);
    EXPECT_EQ(env.simulatedCloudflareRoot, simulation / "Cloudflare");
    EXPECT_EQ(env.simulatedFTPRoot, simulation / "FTP");
    EXPECT_NE(dynamic_cast<SimulatedWeb*>(env.fetcher.get()), nullptr);
    EXPECT_EQ(env.identities->listIdentities().size(), 1u);
    EXPECT_EQ(env.notary, std::dynamic_pointer_cast<NotaryService>(env.stapler));
}

TEST(AppEnvironment, TheSimulationSwitchChoosesTheEnvironment) {
    TemporaryFolder folder("qm-env-");
    auto environment = liveEnvironment(folder.path());
    EXPECT_FALSE(AppEnvironment::fromEnvironment(environment).simulateApple);
    environment[AppEnvironment::simulationVariable] = "0";
    EXPECT_FALSE(AppEnvironment::fromEnvironment(environment).simulateApple);
    environment[AppEnvironment::simulationVariable] = "1";
    AppEnvironment simulated = AppEnvironment::fromEnvironment(environment);
    EXPECT_TRUE(simulated.simulateApple);
    EXPECT_EQ(simulated.dataRoot, folder.path() / "data" / "Quillmark");
    EXPECT_TRUE(simulated.simulatedFTPRoot.has_value());
    // Its secrets go to a Secret Service, as a desktop's do, so they outlive a restart; none is kept in memory.
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(simulated.keychain.get()), nullptr);

    // Apple simulated, the hosts real: what ./run.sh --real-hosts runs.
    environment[AppEnvironment::simulationVariable] = AppEnvironment::simulateAppleOnly;
    AppEnvironment realHosts = AppEnvironment::fromEnvironment(environment);
    EXPECT_TRUE(realHosts.simulateApple);
    EXPECT_EQ(realHosts.identities->listIdentities().size(), 1u);
    EXPECT_FALSE(realHosts.simulatedCloudflareRoot.has_value());
    EXPECT_FALSE(realHosts.simulatedFTPRoot.has_value());
    EXPECT_NE(dynamic_cast<CurlFetcher*>(realHosts.fetcher.get()), nullptr);
}

// ./run.sh --apple=… names the simulated Apple's answer for the run; without it, or with a name it doesn't know, the
// QMSimulationScenario setting answers. Each submission keeps the answer it was sent under.
TEST(AppEnvironment, TheRunsAnswerFromAppleStandsOverTheSetting) {
    TemporaryFolder folder("qm-env-");
    auto environment = liveEnvironment(folder.path());
    environment[AppEnvironment::simulationVariable] = "1";
    fs::create_directories(folder.path() / "config/Quillmark");
    files::writeAtomically(folder.path() / "config/Quillmark/defaults.json",
                           R"({"QMSimulationScenario": "unavailableThenAccept"})");
    const fs::path key = folder.path() / "AuthKey.p8";
    files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGT\n-----END PRIVATE KEY-----\n");
    const fs::path package = folder.path() / "Tally.zip";
    files::writeAtomically(package, "PK");

    struct Case {
        std::optional<std::string> named;
        std::string played;
    };
    for (const Case& c : {Case{"rejectUnsignedFile", "rejectUnsignedFile"}, Case{"accept", "accept"},
                          Case{"reject", "unavailableThenAccept"}, Case{std::nullopt, "unavailableThenAccept"}}) {
        SCOPED_TRACE(c.named.value_or("none"));
        if (c.named)
            environment[AppEnvironment::simulationScenarioVariable] = *c.named;
        else
            environment.erase(AppEnvironment::simulationScenarioVariable);
        AppEnvironment env = AppEnvironment::fromEnvironment(environment);
        env.notary->storeCredentials("qm-notary", key, "ABCDE12345", "69a6de7e-0000-4000-8000-000000000001");
        const std::string id = env.notary->submit(package, "qm-notary");
        const auto submissions = json::Json::parse(
            files::read(AppEnvironment::simulationFolder(env.paths) / "Apple" / "submissions.json"));
        EXPECT_EQ(submissions.at(id).at("scenario"), c.played);
    }
}

} // namespace
} // namespace qm

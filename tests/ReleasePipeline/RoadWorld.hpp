#pragma once

#include "BuildEngine/KeychainSigningIdentities.hpp"
#include "BuildEngine/SimulatedSigningIdentities.hpp"
#include "BundleInspection/CodesignInspector.hpp"
#include "Notarization/LiveStapler.hpp"
#include "Notarization/NotarytoolService.hpp"
#include "Notarization/SimulatedNotaryService.hpp"
#include "Persistence/FileStore.hpp"
#include "PipelineFakes.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"
#include "ReleasePipeline/LiveStageServices.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"
#include "SparkleSigning/FileSparkleKeyStore.hpp"
#include "StandinWorld.hpp"

#include <gtest/gtest.h>

namespace qm::testing {

/// The whole release road on one private machine: a sample project copied into the world with its own git
/// repository, the file store in the world's data folder, the stand-in tools, a real update key and either
/// simulated Apple or the live notary, stapler and Gatekeeper services on the stand-ins.
class RoadWorld {
public:
    static constexpr const char* sample = "Pebble";
    static constexpr const char* feedFolder = "https://updates.example.com/pebble/";

    RoadWorld(bool simulate, std::map<std::string, std::string> environment = {})
        : world(withDefaults(std::move(environment))), simulate_(simulate) {
        projectFolder = world.copySampleProject(sample);
        keys = std::make_shared<FileSparkleKeyStore>(world.root() / "update-keys", *world.runner(),
                                                     SparkleTools::inHelpersFolder(StandinWorld::helpers));
        publicKey = keys->createKey("Pebble");
        // The sample ships a key of its own; this copy carries the one whose private half is on this machine.
        world.replaceInFile(projectFolder / "Pebble" / "Info.plist",
                            "pQzMvW3nR8sYk2TfB6cL0aJdH5xUe9oG1iNqVtZrEw4=", publicKey);
        world.commitAll(projectFolder, "Use this machine's update key");
        store = std::make_shared<FileStore>(world.dataFolder());
        if (simulate) {
            simulated = std::make_shared<SimulatedNotaryService>(
                world.root() / "simulated-apple", std::chrono::seconds(90), [this] { return scenario; }, clock);
        }
    }

    StandinWorld world;
    std::filesystem::path projectFolder;
    std::shared_ptr<FileSparkleKeyStore> keys;
    std::string publicKey;
    std::shared_ptr<FileStore> store;
    ManualClock clock{std::chrono::system_clock::now()};
    SimulatedNotaryService::Scenario scenario = SimulatedNotaryService::Scenario::accept;
    std::shared_ptr<SimulatedNotaryService> simulated;
    std::shared_ptr<fakes::FixedFreeSpace> freeSpace = std::make_shared<fakes::FixedFreeSpace>();

    bool simulate() const { return simulate_; }

    std::shared_ptr<NotaryService> notary() {
        if (simulated)
            return simulated;
        return std::make_shared<NotarytoolService>(*world.runner(), StandinWorld::tools());
    }

    PipelineConfiguration configuration() {
        PipelineConfiguration c;
        c.simulateApple = simulate_;
        c.runner = world.runner();
        c.store = store;
        c.keyStore = keys;
        c.notary = notary();
        if (simulated)
            c.stapler = simulated;
        else
            c.stapler = std::make_shared<LiveStapler>(*world.runner(), StandinWorld::tools());
        c.codeSignature = std::make_shared<CodesignInspector>(*world.runner(), StandinWorld::tools());
        if (simulate_)
            c.identities =
                std::make_shared<SimulatedSigningIdentities>(time::toTimestamp(clock.now()) + std::chrono::days(365));
        else
            c.identities = std::make_shared<KeychainSigningIdentities>(world.identitiesFolder());
        c.derivedDataRoot = world.cachesFolder() / "DerivedData";
        c.archivesRoot = world.root() / "home" / "Library" / "Developer" / "Xcode" / "Archives";
        c.releasesRoot = PipelineConfiguration::defaultReleasesRoot(c.archivesRoot);
        c.defaultNotaryProfile = [profile = notaryProfile] { return profile; };
        c.tools = StandinWorld::tools();
        // The project reader and version writer are left to the stages, as the app leaves them.
        c.freeSpace = freeSpace;
        c.now = [this] { return time::toTimestamp(clock.now()); };
        return c;
    }

    /// Adds the App Store Connect key the way the settings sheet does, so the notary knows the profile.
    void addNotaryKey() {
        const auto key = world.root() / "AuthKey_AB12CD34EF.p8";
        files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
        notaryProfile = NotaryKeySetup(notary(), world.cachesFolder())
                            .addKey(key, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1");
    }

    /// The stored project as connecting it leaves it: ready, its update key bound, signed with this machine's
    /// Developer ID certificate (live) or by Xcode (simulated).
    Project connect(ArchiveFormat format) {
        Project p = Project::make(Uuid::random(), "Pebble", (projectFolder / "Pebble.xcodeproj").string(),
                                  ContainerKind::project, "Pebble", "Release", "Pebble", "com.example.Pebble",
                                  std::string("7QX2L9K4MB"), SigningSetup{}, format, Readiness::ready(),
                                  time::toTimestamp(clock.now()));
        if (!simulate_) {
            world.developerCertificate();
            const auto identities = KeychainSigningIdentities(world.identitiesFolder()).listIdentities();
            EXPECT_EQ(identities.size(), 1u);
            p.signing = SigningSetup{SigningMode::localIdentity, identities.at(0)};
        }
        p.uploadFolder = feedFolder;
        p.sparkle = SparkleBinding{"Pebble", publicKey, SparkleBinding::fingerprintOf(publicKey)};
        store->saveProject(p);
        return p;
    }

    /// Reads engine events until the job rests: completed, failed, a resting stage, or waiting for the user.
    /// Whenever the engine is quiet with a sleep parked (a wait for Apple, a retry delay), virtual time moves to
    /// that sleep's end.
    ReleaseJob settle(ReleaseEngine& engine, const Uuid& jobID) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < limit) {
            auto event = engine.events().receiveFor(std::chrono::milliseconds(20));
            if (!event) {
                if (clock.sleeperCount() > 0)
                    clock.advanceToNextDeadline();
                continue;
            }
            const auto* changed = event->asJobChanged();
            if (changed == nullptr || changed->job.id != jobID)
                continue;
            const ReleaseJob& job = changed->job;
            if (!job.isActive() || job.stage == JobStage::failed || job.isWaitingOnUser())
                return job;
        }
        throw std::runtime_error("the job didn't come to rest in two minutes");
    }

    std::optional<std::string> notaryProfile;

private:
    static std::map<std::string, std::string> withDefaults(std::map<std::string, std::string> environment) {
        environment.emplace("QM_STANDIN_NOTARY_PENDING", "2");
        return environment;
    }
    bool simulate_;
};

} // namespace qm::testing

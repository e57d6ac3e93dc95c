/*
 * Gives the stage tests a throwaway machine to run on, with ready-made inputs for the stages.
 * SetUp creates the update key and the signing certificate first. project() and exportedApp() then
 * put those same values into the project record and the app, so both agree on key and identity.
 * configuration() wires the fakes and real tools into the services, and context() hands a stage
 * its job, project, workspace and log sink. The fakes are shared pointers held by the fixture too,
 * so a test can adjust or inspect them after the configuration is built.
 */
#pragma once

#include "BundleInspection/CodesignInspector.hpp"
#include "Persistence/FileStore.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleasePipeline/LiveStageServices.hpp"
#include "ReleasePipeline/PipelineFakes.hpp"
#include "SparkleSigning/FileSparkleKeyStore.hpp"
#include "fakes/FixtureApp.hpp"
#include "StandinWorld.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace qm::testing {

namespace fs = std::filesystem;

inline const fs::path standinBin = StandinWorld::bin;
inline const fs::path standinHelpers = StandinWorld::helpers;
inline constexpr const char* developerID = StandinWorld::developerID;

/// Runs a stage and gives the StageFailure it throws; fails the test when it throws none.
template <class F> StageFailure failureOf(F&& stage) {
    // Only StageFailure is caught; another exception type passes through to the caller.
    try {
        stage();
    } catch (const StageFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the stage didn't fail";
    // ADD_FAILURE doesn't stop the test, and GoogleTest's fatal assertions can't be used in a
    // function that returns a value, so the caller gets this placeholder to go on with.
    return StageFailure(StageFailure::Kind::fatal, Problem{});
}

/// The stages' world on this machine: the stand-in tools, a real update key, fake Apple services and a project
/// whose exported app is a signed fixture app.
class StageFixture : public ::testing::Test {
public: // open to the table lambdas of the tests
    StandinWorld world;
    // Keeps only a reference, so it relies on world being declared before it and destroyed after
    // it.
    struct Root {
        const StandinWorld& world;
        const fs::path& path() const { return world.root(); }
    } folder{world};
    std::shared_ptr<ProcessToolRunner> runner = world.runner();
    std::string certificateSHA1;
    // The initializer uses folder and dereferences runner, so both must stay declared above it.
    std::shared_ptr<FileSparkleKeyStore> keys = std::make_shared<FileSparkleKeyStore>(
        folder.path() / "keys", *runner, SparkleTools::inHelpersFolder(standinHelpers));
    std::shared_ptr<fakes::FakeNotary> notary = std::make_shared<fakes::FakeNotary>();
    std::shared_ptr<fakes::FakeStapler> stapler = std::make_shared<fakes::FakeStapler>();
    std::shared_ptr<fakes::FakeIdentities> identities = std::make_shared<fakes::FakeIdentities>();
    std::shared_ptr<fakes::FakeProjectReading> projects = std::make_shared<fakes::FakeProjectReading>();
    std::shared_ptr<fakes::FakeVersionWriting> versions = std::make_shared<fakes::FakeVersionWriting>();
    std::shared_ptr<fakes::FixedFreeSpace> freeSpace = std::make_shared<fakes::FixedFreeSpace>();
    std::string publicKey;
    fs::path workspace = folder.path() / "workspace";
    std::vector<std::string> lines;
    // Guards lines, which the log sink may append to from a stage's thread.
    std::mutex linesLock;

    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so without these tools no key or certificate is made and
        // the test body doesn't run.
        for (const char* tool : {"codesign", "ditto", "hdiutil"})
            if (!fs::exists(standinBin / tool))
                GTEST_SKIP() << "The stand-in " << tool << " isn't built";
        publicKey = keys->createKey("Example");
        certificateSHA1 = world.developerCertificate();
        fs::create_directories(workspace);
    }

    PipelineConfiguration configuration(bool simulate) {
        PipelineConfiguration c;
        c.simulateApple = simulate;
        c.runner = runner;
        // Each call opens a new store on the same folder, so a second configuration works on the
        // same data files.
        c.store = std::make_shared<FileStore>(folder.path() / "data");
        c.keyStore = keys;
        c.notary = notary;
        c.stapler = stapler;
        c.codeSignature = std::make_shared<CodesignInspector>(*runner, ToolPaths(standinBin));
        c.identities = identities;
        c.derivedDataRoot = folder.path() / "DerivedData";
        c.archivesRoot = folder.path() / "Archives";
        c.releasesRoot = folder.path() / "Releases";
        c.defaultNotaryProfile = [] { return std::optional<std::string>("Quillmark-ABCDE12345"); };
        c.tools = ToolPaths(standinBin);
        c.projects = projects;
        c.versions = versions;
        c.freeSpace = freeSpace;
        // A fixed clock at the same instant that job() stamps on its jobs, so results don't depend
        // on the day of the run.
        c.now = [] { return time::parseIso8601("2026-03-07T10:00:00Z"); };
        return c;
    }

    Project project() const {
        // certificateSHA1 and publicKey are empty until SetUp has run, so a project made earlier
        // would carry neither.
        SigningIdentity identity{developerID, certificateSHA1, "ABCDE12345", std::nullopt};
        Project p = Project::make(Uuid::random(), "Example", (folder.path() / "src/Example.xcodeproj").string(),
                                  ContainerKind::project, "Example", "Release", "Example", "com.example.app",
                                  std::string("ABCDE12345"), SigningSetup{SigningMode::localIdentity, identity},
                                  ArchiveFormat::zip, Readiness::ready(), time::parseIso8601("2026-01-01T00:00:00Z"));
        p.uploadFolder = "https://updates.example.com/";
        p.sparkle = SparkleBinding{"Example", publicKey, SparkleBinding::fingerprintOf(publicKey)};
        return p;
    }

    ReleaseJob job(ArchiveFormat format = ArchiveFormat::zip, bool simulated = false) const {
        // Both ids are random on each call; neither is taken from project().
        return ReleaseJob(Uuid::random(), Uuid::random(), "1.2.0", "42", "Fixes.", NotesFormat::plainText,
                          std::nullopt, format, simulated, time::parseIso8601("2026-03-07T10:00:00Z"));
    }

    StageContext context(const ReleaseJob& job, const Project& project, FeedHistory history = {}) {
        StageContext c;
        c.job = job;
        c.project = project;
        c.history = std::move(history);
        c.workspace = workspace;
        // The sink captures the fixture itself, so the context must not be used after the test
        // ends.
        c.logSink = [this](const std::string& line) {
            std::lock_guard lock(linesLock);
            lines.push_back(line);
        };
        return c;
    }

    /// The fixture app carrying this project's key, signed for distribution (or ad hoc).
    fs::path exportedApp(bool developerIDSigned, fakes::FixtureApp app = {}) {
        // Replaces a key the caller set in app, so the bundle matches project().
        app.publicKey = publicKey;
        const fs::path path = app.writeInto(workspace / "export");
        // Xcode signs with the hardened runtime also when it signs ad hoc.
        std::vector<std::string> args{"--force", "--sign", developerIDSigned ? developerID : "-", "--options",
                                      "runtime"};
        // An ad hoc signature has no certificate to timestamp, so only the Developer ID case asks
        // for one.
        if (developerIDSigned)
            args.push_back("--timestamp");
        args.push_back(path.string());
        const ToolOutput out = runner->runCollectingOutput(
            CommandPlan{(standinBin / "codesign").string(), args, {}, std::nullopt, 120.0});
        EXPECT_TRUE(out.succeeded()) << out.combinedText();
        return path;
    }
};

} // namespace qm::testing

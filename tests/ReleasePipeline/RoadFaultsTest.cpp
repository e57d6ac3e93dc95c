// Faults along the whole road, each where a user meets it: the job rests at the right stage with the right
// problem. Waits for Apple and retry delays run on the manual clock.
#include "Platform/Json/Json.hpp"
#include "RoadWorld.hpp"

#include <algorithm>

namespace qm::testing {
namespace {

/// Passes every run to the world's runner and, once the export has run, changes a file of the exported app,
/// as something on the Mac might between export and verification.
class TamperingRunner final : public ToolRunning {
public:
    explicit TamperingRunner(std::shared_ptr<ToolRunning> inner) : inner_(std::move(inner)) {}
    ToolOutput run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) override {
        ToolOutput out = inner_->run(plan, onLine, std::move(stop));
        const auto& a = plan.arguments;
        if (auto it = std::find(a.begin(), a.end(), "-exportPath"); it != a.end() && it + 1 != a.end()) {
            const auto executable = std::filesystem::path(*(it + 1)) / "Pebble.app" / "Contents" / "MacOS" / "Pebble";
            files::writeAtomically(executable, files::read(executable) + "tampered");
        }
        return out;
    }

private:
    std::shared_ptr<ToolRunning> inner_;
};

struct Fault {
    std::string name;
    bool simulate = true;
    std::map<std::string, std::string> environment;
    std::function<void(RoadWorld&, Project&, PipelineConfiguration&)> arrange;
    JobStage stage;
    std::string title;
    std::string detail; ///< a text the problem's message, details or file path must hold
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

std::vector<Fault> roadFaults() {
    using S = SimulatedNotaryService::Scenario;
    // The marker goes on the line after the sample's last one; the problem names that file and line.
    const std::string habitStore =
        files::read(std::filesystem::path(QM_SOURCE_DIR) / "tests/data/projects/Pebble/Pebble/HabitStore.swift");
    const auto markerLine = std::count(habitStore.begin(), habitStore.end(), '\n') + 1;
    return {
        {"CompileError",
         true,
         {},
         [](RoadWorld& road, Project&, PipelineConfiguration&) {
             const auto source = road.projectFolder / "Pebble" / "HabitStore.swift";
             files::writeAtomically(source, files::read(source) + "    #error(\"Counting is broken\")\n");
         },
         JobStage::buildFailed,
         "Xcode couldn't build Pebble",
         "HabitStore.swift:" + std::to_string(markerLine) + ": Counting is broken"},
        {"NoAppInTheArchive",
         true,
         {},
         [](RoadWorld& road, Project&, PipelineConfiguration&) {
             StandinWorld::replaceInFile(
                 road.projectFolder / "Pebble.xcodeproj" / "project.pbxproj",
                 "PRODUCT_BUNDLE_IDENTIFIER = com.example.Pebble;",
                 "PRODUCT_BUNDLE_IDENTIFIER = com.example.Pebble;\n\t\t\t\tSKIP_INSTALL = YES;");
         },
         JobStage::buildFailed,
         "Xcode couldn't build Pebble",
         "Skip Install"},
        {"AFileChangedAfterExport",
         false,
         {},
         [](RoadWorld&, Project&, PipelineConfiguration& c) { c.runner = std::make_shared<TamperingRunner>(c.runner); },
         JobStage::verifyingApp,
         "Pebble's signature isn't ready for Apple",
         "file modified: "},
        {"AppleRejectsIt",
         true,
         {},
         [](RoadWorld& road, Project&, PipelineConfiguration&) { road.scenario = S::rejectUnsignedFile; },
         JobStage::notarizationRejected,
         "Apple didn't notarize Pebble",
         "Archive contains critical validation errors"},
        {"LowDiskSpace",
         true,
         {},
         [](RoadWorld& road, Project&, PipelineConfiguration&) { road.freeSpace->bytes = 1'000'000; },
         JobStage::preparing,
         "Your Mac is almost out of space",
         "Free up at least 2 GB"},
        {"XcodeLicenceNotAccepted",
         true,
         {{"QM_STANDIN_XCODE_STATE", "license"}},
         [](RoadWorld&, Project&, PipelineConfiguration&) {},
         JobStage::preparing,
         "Xcode needs you to accept its license",
         "accept the license"},
        {"TheSchemeVanished",
         true,
         {},
         [](RoadWorld& road, Project& project, PipelineConfiguration&) {
             project.scheme = "Pebble Nightly";
             road.store->saveProject(project);
         },
         JobStage::preparing,
         "Pebble's scheme Pebble Nightly is gone",
         "Choose the app's scheme again"},
    };
}

class RoadFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StandinWorld::standinsBuilt())
            GTEST_SKIP() << "the stand-in tools aren't built";
    }
};

class RoadFaultTableTest : public RoadFaultsTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(RoadFaultTableTest, TheJobRestsWithItsProblem) {
    const Fault& fault = GetParam();
    RoadWorld road(fault.simulate, fault.environment);
    road.addNotaryKey();
    Project project = road.connect(ArchiveFormat::zip);
    auto configuration = road.configuration();
    fault.arrange(road, project, configuration);
    LiveStageServices services(configuration);
    ReleaseEngine engine(services, *road.store, EngineTiming::standard(), road.clock);
    const auto started = engine.startJob(project.id, "1.3", "13", "Notes.", NotesFormat::plainText, std::nullopt,
                                         ArchiveFormat::zip, fault.simulate);
    const ReleaseJob job = road.settle(engine, started.id);
    EXPECT_EQ(job.stage, fault.stage) << plainName(job.stage);
    const auto problem = job.currentProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, fault.title) << problem->details;
    const std::string said = problem->message + "\n" + problem->details + "\n" + problem->filePath.value_or("");
    EXPECT_NE(said.find(fault.detail), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Faults, RoadFaultTableTest, ::testing::ValuesIn(roadFaults()),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST_F(RoadFaultsTest, AppleOutOfReachIsRetriedUntilItAccepts) {
    RoadWorld road(true);
    road.scenario = SimulatedNotaryService::Scenario::unavailableThenAccept;
    road.addNotaryKey();
    const Project project = road.connect(ArchiveFormat::zip);
    LiveStageServices services(road.configuration());
    ReleaseEngine engine(services, *road.store, EngineTiming::standard(), road.clock);
    const auto started = engine.startJob(project.id, "1.3", "13", "Notes.", NotesFormat::plainText, std::nullopt,
                                         ArchiveFormat::zip, true);
    const ReleaseJob job = road.settle(engine, started.id);
    EXPECT_EQ(job.stage, JobStage::completed);
    const auto durations = road.clock.requestedDurations();
    EXPECT_NE(std::find(durations.begin(), durations.end(), std::chrono::seconds(5)), durations.end());
    EXPECT_NE(std::find(durations.begin(), durations.end(), std::chrono::seconds(10)), durations.end());
}

TEST_F(RoadFaultsTest, ANewEngineOnTheSameStoreFinishesAJobThatWaitedForApple) {
    RoadWorld road(false, {{"QM_STANDIN_NOTARY_PENDING", "3"}});
    road.addNotaryKey();
    const Project project = road.connect(ArchiveFormat::zip);
    LiveStageServices services(road.configuration());
    Uuid jobID;
    std::optional<std::string> submission;
    {
        ReleaseEngine engine(services, *road.store, EngineTiming::standard(), road.clock);
        jobID = engine
                    .startJob(project.id, "1.3", "13", "Notes.", NotesFormat::plainText, std::nullopt,
                              ArchiveFormat::zip, false)
                    .id;
        for (;;) {
            auto event = engine.events().receiveFor(std::chrono::seconds(120));
            ASSERT_TRUE(event);
            if (const auto* changed = event->asJobChanged();
                changed && changed->job.stage == JobStage::waitingForApple && changed->job.notaryStatus) {
                submission = changed->job.submissionID;
                break;
            }
        }
        ASSERT_TRUE(road.clock.waitForSleepers(1));
    } // the app quits while Apple is still looking

    ReleaseEngine again(services, *road.store, EngineTiming::standard(), road.clock);
    const auto recovered = again.recoverJobs();
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].submissionID, submission);
    ReleaseJob job = *again.job(jobID);
    if (job.isActive())
        job = road.settle(again, jobID);
    EXPECT_EQ(job.stage, JobStage::completed);
    EXPECT_EQ(job.submissionID, submission);
    // Apple's own list shows the package was sent once.
    const ToolOutput history =
        road.world.run(StandinWorld::tools().xcrun(), {"notarytool", "history", "--keychain-profile",
                                                       road.notaryProfile.value_or(""), "--output-format", "json"});
    ASSERT_TRUE(history.succeeded()) << history.combinedText();
    EXPECT_EQ(json::Json::parse(history.stdoutText()).at("history").size(), 1u) << history.stdoutText();
}

} // namespace
} // namespace qm::testing

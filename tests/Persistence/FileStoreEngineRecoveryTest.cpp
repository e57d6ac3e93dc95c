// The release engine on a real file store: a quit while archiving and while waiting for Apple, then a relaunch.
#include "StoreFixtures.hpp"

#include "Platform/Concurrency/Clock.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"
#include "fakes/ScriptedStageServices.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

std::optional<ReleaseJob> storedJob(FileStore& store, const Uuid& id) {
    for (auto& job : store.loadJobs())
        if (job.id == id)
            return job;
    return std::nullopt;
}

class FileStoreEngineRecoveryTest : public ::testing::Test {
protected:
    std::unique_ptr<ReleaseEngine> makeEngine(fakes::ScriptedStageServices& services) {
        return std::make_unique<ReleaseEngine>(services, temp.store(), EngineTiming::standard(), clock,
                                               DiagnosticLog("engine", systemLog, logFile));
    }

    /// Reads events until the job is stored at the stage; the limit only keeps a broken test from hanging.
    static ReleaseJob waitForStage(ReleaseEngine& engine, const Uuid& jobID, JobStage stage) {
        for (;;) {
            auto event = engine.events().receiveFor(std::chrono::seconds(60));
            if (!event)
                throw std::runtime_error("no engine event arrived");
            if (auto changed = event->asJobChanged();
                changed && changed->job.id == jobID && changed->job.stage == stage)
                return changed->job;
        }
    }

    TemporaryStore temp{"qm-recovery-"};
    ManualClock clock;
    SilentSystemLog systemLog;
    DiagnosticFile logFile;
};

TEST_F(FileStoreEngineRecoveryTest, JobsSurviveAQuitWhileArchivingAndWhileWaitingForApple) {
    auto building = makeProject("Building", "com.example.building", at(1));
    auto notarizing = makeProject("Notarizing", "com.example.notarizing", at(2));
    temp.store().saveProject(building);
    temp.store().saveProject(notarizing);

    fakes::ScriptedStageServices firstRun;
    auto archiving = firstRun.holdNext(fakes::StageOp::archive, /*endsOnStop=*/true);
    firstRun.queuePolls({NotaryPoll::inProgress});
    auto engine = makeEngine(firstRun);
    const auto buildingJob = engine->startJob(building.id, "1.0", "10", "Notes", NotesFormat::plainText, std::nullopt,
                                              ArchiveFormat::zip, false);
    ASSERT_TRUE(archiving->waitUntilEntered());
    const auto notarizingJob = engine->startJob(notarizing.id, "2.0", "20", "Notes", NotesFormat::plainText,
                                                std::nullopt, ArchiveFormat::zip, false);
    ASSERT_TRUE(clock.waitForSleepers(1)); // Apple said "in progress"; the job waits to poll again
    const auto workspace = temp.root() / "workspace" / notarizingJob.id.text();
    EXPECT_TRUE(fs::exists(workspace));

    // The quit: the engine goes away with both runners mid-way.
    engine.reset();
    auto stored = storedJob(temp.store(), buildingJob.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->stage, JobStage::archiving);
    stored = storedJob(temp.store(), notarizingJob.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->stage, JobStage::waitingForApple);
    EXPECT_EQ(stored->submissionID, "submission-20");
    EXPECT_EQ(stored->notaryStatus, "In Progress");

    // The relaunch: a new store object and a new engine on the same folder.
    temp.open();
    fakes::ScriptedStageServices secondRun;
    engine = makeEngine(secondRun);
    const auto recovered = engine->recoverJobs();
    EXPECT_EQ(recovered.size(), 2u);

    const auto completed = waitForStage(*engine, notarizingJob.id, JobStage::completed);
    EXPECT_EQ(secondRun.calls(fakes::StageOp::submitToNotary), 0);
    EXPECT_GE(secondRun.calls(fakes::StageOp::pollNotary), 1);
    EXPECT_EQ(storedJob(temp.store(), notarizingJob.id), completed);
    const auto releases = temp.store().loadReleases(notarizing.id);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].build, "20");
    EXPECT_EQ(releases[0].id, notarizingJob.id);
    EXPECT_EQ(files::read(temp.store().releaseFolder(notarizing.id, "20") / "notary-log.json"), "{}");
    EXPECT_FALSE(fs::exists(workspace));

    stored = storedJob(temp.store(), buildingJob.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->stage, JobStage::archiving);
    EXPECT_EQ(stored->resumeStage, JobStage::archiving);
    ASSERT_TRUE(stored->overlay);
    const auto& problem = stored->overlay->problem();
    EXPECT_EQ(problem.kind, Problem::Kind::interrupted);
    EXPECT_EQ(problem.mainAction, Problem::Action::resume);
    EXPECT_EQ(problem.secondaryAction, Problem::Action::discard);
    EXPECT_EQ(secondRun.calls(fakes::StageOp::archive), 0);

    // Resuming the interrupted job builds again and finishes it on the same store.
    engine->resumeJob(buildingJob.id);
    secondRun.queuePolls({NotaryPoll::accepted});
    waitForStage(*engine, buildingJob.id, JobStage::completed);
    EXPECT_EQ(secondRun.calls(fakes::StageOp::archive), 1);
    EXPECT_EQ(temp.store().loadReleases(building.id).size(), 1u);
    engine.reset();
}

} // namespace
} // namespace qm::testing

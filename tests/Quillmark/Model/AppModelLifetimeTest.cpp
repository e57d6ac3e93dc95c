// The model going away (as at quit) while its tasks wait for workers, or before they took their first step.
#include "InterleavingFixtures.hpp"
#include "UploadFixtures.hpp"

#include "Persistence/FileStore.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// The store the gone model wrote to, opened again.
std::optional<Project> storedAfterwards(ModelHarness& h, const Uuid& projectID) {
    return FileStore(h.paths().dataFolder()).loadProject(projectID);
}

/// Runs the queue until every worker reported back and nothing waits any more.
bool settled(ModelHarness& h) {
    return runUntilSettled(h.queue);
}

TEST(AppModelLifetimeTest, ASaveThatHadNotStartedWhenTheModelWentNeverRuns) {
    ModelHarness h;
    const Project project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
    h.run(h->saveProject(project));
    Project renamed = project;
    renamed.name = "Pebble Pro";
    h->saveProjectWithoutWaiting(renamed); // as a Sparkle version or built icon is saved
    h.model.reset();
    ASSERT_TRUE(settled(h));
    EXPECT_EQ(storedAfterwards(h, project.id)->name, "Pebble");
}

TEST(AppModelLifetimeTest, ASaveUnderWayWhenTheModelWentFinishesItsWrite) {
    ModelHarness h;
    const Project project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
    h.run(h->saveProject(project));
    Project renamed = project;
    renamed.name = "Pebble Pro";
    h->saveProjectWithoutWaiting(renamed);
    h.queue.runPending(); // the write starts off the main thread
    h.model.reset();
    ASSERT_TRUE(settled(h));
    EXPECT_EQ(storedAfterwards(h, project.id)->name, "Pebble Pro");
}

TEST(AppModelLifetimeTest, AnUploadUnderWayWhenTheModelWentIsWaitedForAndEnds) {
    UploadWorld w;
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");
    const fs::path archive = w.bucketFile("app/" + release.archiveFilename);
    w.r2->holdNext = true;
    w.h->startTask(w.h->uploadRelease(project.id, release.id, false));
    w.h.queue.runUntilIdle();
    ASSERT_TRUE(w.r2->gate.waitUntilEntered());
    w.h.model.reset();
    // The uploader still reports to the main queue: it counts until it did, so the queue isn't let go before.
    EXPECT_EQ(backgroundWorkInFlight(), 1u);
    w.r2->gate.release();
    ASSERT_TRUE(settled(w.h));
    EXPECT_TRUE(fs::exists(archive)) << "what the uploader did stands";
}

TEST(AppModelLifetimeTest, AnIconCompileEndsWithTheModelAndKeepsNothing) {
    for (const bool compiling : {false, true}) {
        SCOPED_TRACE(compiling ? "while the icon compiles" : "before the compile started");
        ModelHarness h;
        const auto runner = std::make_shared<HeldToolRunner>(h->env.runner);
        h->env.runner = runner;
        const fs::path folder = h.copySampleProject("Pebble");
        const Project project = h.makeProject("Pebble", folder / "Pebble.xcodeproj");
        h.run(h->saveProject(project));
        const auto hold = runner->holdNext();
        h->addProject(project, FeedHistory{}); // compiles its icon in a task of its own
        if (compiling) {
            h.queue.runUntilIdle();
            ASSERT_TRUE(hold->waitUntilEntered());
        }
        h.model.reset();
        h.queue.runUntilIdle();
        EXPECT_EQ(backgroundWorkInFlight(), compiling ? 1u : 0u) << "work started for a model that is gone";
        hold->release();
        ASSERT_TRUE(settled(h));
        EXPECT_FALSE(storedAfterwards(h, project.id)->appIconPath);
    }
}

} // namespace
} // namespace qm::testing

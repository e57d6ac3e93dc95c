#include "ModelHarness.hpp"

#include "Platform/Bookmarks/Bookmark.hpp"
#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    files::writeAtomically(file, text);
}

/// A project whose container exists, saved in the store the way a connected app is.
Project storedProject(ModelHarness& h, const std::string& name, Timestamp createdAt) {
    const fs::path container = h.root() / "apps" / name / (name + ".xcodeproj");
    fs::create_directories(container);
    Project project = h.makeProject(name, container);
    project.createdAt = createdAt;
    h.store().saveProject(project);
    return project;
}

ReleaseJob storedJob(ModelHarness& h, const Project& project, JobStage stage, Timestamp createdAt) {
    ReleaseJob job(Uuid::random(), project.id, "1.0", "1", "Notes", NotesFormat::plainText, std::nullopt,
                   ArchiveFormat::zip, true, createdAt);
    job.stage = stage;
    h.store().saveJob(job);
    h.store().makeWorkspace(job.id);
    return job;
}

Release storedRelease(ModelHarness& h, const Project& project, const std::string& build) {
    Release release;
    release.id = Uuid::random();
    release.projectID = project.id;
    release.version = "1." + build;
    release.build = build;
    h.store().saveRelease(release);
    return release;
}

TEST(AppModelLoading, ReadsEveryAppRecoversJobsAndShowsTheirProgress) {
    ModelHarness h;
    const Timestamp start = time::toTimestamp(h.clock->now());
    // Four apps: one waits for Apple, one was archiving when the app quit, one has an unreadable history, one
    // moved on disk.
    Project waiting = storedProject(h, "Waiting", start);
    Project archiving = storedProject(h, "Archiving", start + std::chrono::seconds(1));
    Project damaged = storedProject(h, "Damaged", start + std::chrono::seconds(2));
    Project moved = storedProject(h, "Moved", start + std::chrono::seconds(3));

    storedRelease(h, waiting, "1");
    storedRelease(h, archiving, "3");
    storedRelease(h, damaged, "4");
    writeFile(h.store().releaseFolder(damaged.id, "5") / "release.json", "{ damaged");

    // The job waiting for Apple has a real simulated submission, so the engine polls it again.
    writeFile(h.root() / "key.p8", "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n");
    h.env().notary->storeCredentials("qm-notary-ABCDE12345", h.root() / "key.p8", "ABCDE12345",
                                     "69a6de7e-0000-4000-8000-000000000000");
    h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, ""},
                          std::string("qm-notary-ABCDE12345"));
    writeFile(h.root() / "package.zip", "zip");
    ReleaseJob waitingJob = storedJob(h, waiting, JobStage::waitingForApple, start);
    waitingJob.submissionID = h.env().notary->submit(h.root() / "package.zip", "qm-notary-ABCDE12345");
    waitingJob.submittedAt = start;
    h.store().saveJob(waitingJob);
    ReleaseJob archivingJob = storedJob(h, archiving, JobStage::archiving, start);
    ReleaseJob finished = storedJob(h, archiving, JobStage::completed, start - std::chrono::hours(1));
    h.store().makeWorkspace(Uuid::random()); // of a job that no longer exists

    // The moved app: its folder went elsewhere; the stored bookmark finds it.
    const fs::path oldFolder = h.root() / "apps" / "Moved";
    moved.projectFilePath = (oldFolder / "Moved.xcodeproj").string();
    moved.bookmark = Bookmark::make(moved.containerPath)->data();
    h.store().saveProject(moved);
    const fs::path newFolder = h.root() / "apps" / "Moved Elsewhere";
    fs::rename(oldFolder, newFolder);

    h.run(h->load());
    // The apps below the first have their histories read after the window shows.
    ASSERT_TRUE(h.runUntil([&] { return h->unreadHistories.get().empty(); }));

    EXPECT_TRUE(h->isLoaded.get());
    EXPECT_EQ(h->loadError.get(), std::nullopt) << "one unreadable history doesn't stop the load";
    const auto projects = h->projects.get();
    ASSERT_EQ(projects.size(), 4u);
    EXPECT_EQ(h->selectedProjectID.get(), projects.front().id);

    // Histories: every readable one; the damaged app shows its problem.
    EXPECT_EQ(h->history(waiting.id).releases.size(), 1u);
    EXPECT_EQ(h->history(archiving.id).releases.size(), 1u);
    EXPECT_TRUE(h->history(damaged.id).releases.empty());
    const auto problem = h->readinessProblem(*h->project(damaged.id));
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, "Damaged's release history couldn't be read");

    // Jobs: the waiting one polls again, the archiving one is marked interrupted; both show their progress.
    const auto jobs = h->jobs.get();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs.at(waitingJob.id).stage, JobStage::waitingForApple);
    EXPECT_FALSE(jobs.at(waitingJob.id).isWaitingOnUser());
    EXPECT_TRUE(jobs.at(archivingJob.id).overlay.has_value());
    EXPECT_TRUE(jobs.at(archivingJob.id).isWaitingOnUser());
    EXPECT_EQ(h->screen(waiting.id), ProjectScreen::progress(waitingJob.id));
    EXPECT_EQ(h->screens.get().at(archiving.id), ProjectScreen::progress(archivingJob.id));
    EXPECT_EQ(h->screens.get().count(damaged.id), 0u);
    EXPECT_TRUE(h.clock->waitForSleepers(1)) << "the engine waits to poll Apple again";

    // Workspaces of active jobs stay; the others go.
    std::set<std::string> workspaces;
    for (const auto& entry : fs::directory_iterator(h.env().dataRoot / "workspace"))
        workspaces.insert(entry.path().filename().string());
    EXPECT_EQ(workspaces, (std::set<std::string>{waitingJob.id.text(), archivingJob.id.text()}));
    (void)finished;

    // The moved app points at its new place, in the model and in the store.
    const Project found = *h->project(moved.id);
    EXPECT_EQ(found.containerPath, (newFolder / "Moved.xcodeproj").string());
    EXPECT_EQ(found.projectFilePath, (newFolder / "Moved.xcodeproj").string());
    EXPECT_EQ(h.store().loadProject(moved.id)->containerPath, found.containerPath);
    EXPECT_EQ(h->statusLine(found).text, "Ready for its first release");

    // The tasks run; the status was refreshed.
    EXPECT_TRUE(h->eventTask().has_value());
    EXPECT_TRUE(h->isClockRunning());
    EXPECT_TRUE(h->status.get().xcodeChecked);
    EXPECT_TRUE(h->status.get().identitiesChecked);
    EXPECT_EQ(h->status.get().notaryValid, true);
    EXPECT_EQ(h.activity->held, 1) << "a job waiting for Apple keeps the app busy";
}

TEST(AppModelLoading, AnUnreadableHistoryCanBeReadAgain) {
    ModelHarness h;
    const Project damaged = storedProject(h, "Damaged", time::toTimestamp(h.clock->now()));
    storedRelease(h, damaged, "4");
    const fs::path broken = h.store().releaseFolder(damaged.id, "5") / "release.json";
    writeFile(broken, "{ damaged");
    h.run(h->load());
    const auto card = [&] { return h->attention.get().at(damaged.id); };
    ASSERT_TRUE(h->attention.get().contains(damaged.id));
    EXPECT_EQ(card().kind, Problem::Kind::historyUnreadable);
    EXPECT_EQ(card().mainAction, Problem::Action::tryAgain);

    // Still damaged: the card stays, with the reason read now.
    h->attention.mutate([&](auto& all) { all[damaged.id].message = "an older reason"; });
    h.run(h->readHistoryAgain(damaged.id));
    EXPECT_EQ(card().kind, Problem::Kind::historyUnreadable);
    EXPECT_NE(card().message, "an older reason");
    EXPECT_TRUE(h->history(damaged.id).releases.empty());

    // A card of another kind isn't replaced by this one.
    Problem missing;
    missing.kind = Problem::Kind::projectMissing;
    h->attention.mutate([&](auto& all) { all[damaged.id] = missing; });
    h.run(h->readHistoryAgain(damaged.id));
    EXPECT_EQ(card(), missing);

    // Put right: the history is read and the card goes (another kind of card would stay).
    h->attention.mutate([&](auto& all) { all[damaged.id].kind = Problem::Kind::historyUnreadable; });
    fs::remove_all(broken.parent_path());
    h.run(h->readHistoryAgain(damaged.id));
    EXPECT_FALSE(h->attention.get().contains(damaged.id));
    ASSERT_EQ(h->history(damaged.id).releases.size(), 1u);
    EXPECT_EQ(h->history(damaged.id).releases.front().build, "4");
}

TEST(AppModelLoading, FollowingAMovedProjectComparesWholeComponents) {
    TemporaryFolder folder("qm-moved-");
    const fs::path root = folder.path();
    struct Case {
        std::string name;
        std::string projectFile; ///< relative to root
        std::string expected;    ///< relative to root
    };
    const Case cases[] = {
        {"SameFolder", "App/App.xcodeproj", "Moved/App.xcodeproj"},
        {"Below", "App/Sub/App.xcodeproj", "Moved/Sub/App.xcodeproj"},
        {"SiblingWithLongerName", "AppKit/App.xcodeproj", "AppKit/App.xcodeproj"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "App");
        fs::remove_all(root / "Moved");
        fs::create_directories(root / "App" / "App.xcodeproj");
        Project project;
        project.name = "App";
        project.containerPath = (root / "App" / "App.xcodeproj").string();
        project.projectFilePath = (root / c.projectFile).string();
        project.bookmark = Bookmark::make(project.containerPath)->data();
        fs::rename(root / "App", root / "Moved");
        EXPECT_TRUE(AppModel::followMovedProject(project, DiagnosticLog("app"))) << c.name;
        EXPECT_EQ(project.containerPath, (root / "Moved" / "App.xcodeproj").string()) << c.name;
        EXPECT_EQ(project.projectFilePath, (root / c.expected).string()) << c.name;
    }

    Project stays;
    stays.containerPath = (root / "Moved" / "App.xcodeproj").string();
    stays.bookmark = Bookmark::make(stays.containerPath)->data();
    EXPECT_FALSE(AppModel::followMovedProject(stays, DiagnosticLog("app"))) << "still where it was";
    // The folder's inode now belongs to something else: not a project, so not followed.
    fs::rename(root / "Moved" / "App.xcodeproj", root / "Moved" / "notes");
    EXPECT_FALSE(AppModel::followMovedProject(stays, DiagnosticLog("app"))) << "not a project any more";
    fs::remove_all(root / "Moved");
    EXPECT_FALSE(AppModel::followMovedProject(stays, DiagnosticLog("app"))) << "gone for good";
    EXPECT_EQ(stays.containerPath, (root / "Moved" / "App.xcodeproj").string());
}

TEST(AppModelLoading, TheWelcomeTourShowsOnceToSomeoneWithoutApps) {
    {
        ModelHarness h;
        h.run(h->load());
        EXPECT_TRUE(h->showsWelcomeTour.get());
        EXPECT_EQ(h->selectedProjectID.get(), std::nullopt);
        EXPECT_FALSE(h.env().defaults->contains(AppModel::welcomeTourSeenKey)) << "seen only once dismissed";
        h->dismissWelcomeTour();
        EXPECT_FALSE(h->showsWelcomeTour.get());
        EXPECT_TRUE(h.env().defaults->find<bool>(AppModel::welcomeTourSeenKey).value_or(false));
    }
    {
        ModelHarness h;
        storedProject(h, "Tally", time::toTimestamp(h.clock->now()));
        h.run(h->load());
        EXPECT_FALSE(h->showsWelcomeTour.get());
        EXPECT_TRUE(h.env().defaults->find<bool>(AppModel::welcomeTourSeenKey).value_or(false));
    }
}

TEST(AppModelLoading, RestoresTheSidebarOrder) {
    ModelHarness h;
    const Timestamp start = time::toTimestamp(h.clock->now());
    Project a = storedProject(h, "A", start);
    Project b = storedProject(h, "B", start + std::chrono::seconds(1));
    Project c = storedProject(h, "C", start + std::chrono::seconds(2));
    h.env().defaults->set(DefaultsKey<std::vector<std::string>>{AppModel::sidebarOrderKey, {}},
                          std::vector<std::string>{c.id.text(), "nothing", a.id.text(), c.id.text()});
    h.run(h->load());
    const auto projects = h->projects.get();
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[0].id, c.id);
    EXPECT_EQ(projects[1].id, a.id);
    EXPECT_EQ(projects[2].id, b.id);
    EXPECT_EQ(h->selectedProjectID.get(), c.id);
}

TEST(AppModelLoading, AWaitForAppleResumesAndItsOutcomeReachesTheUserOnce) {
    ModelHarness h;
    const Timestamp start = time::toTimestamp(h.clock->now());
    Project waiting = storedProject(h, "Waiting", start);
    writeFile(h.root() / "key.p8", "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n");
    h.env().notary->storeCredentials("qm-notary-ABCDE12345", h.root() / "key.p8", "ABCDE12345",
                                     "69a6de7e-0000-4000-8000-000000000000");
    h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, ""},
                          std::string("qm-notary-ABCDE12345"));
    writeFile(h.root() / "package.zip", "not an app");
    ReleaseJob job = storedJob(h, waiting, JobStage::waitingForApple, start);
    job.submissionID = h.env().notary->submit(h.root() / "package.zip", "qm-notary-ABCDE12345");
    job.submittedAt = start;
    job.submissionPackagePath = (h.root() / "package.zip").string();
    job.finalArchivePath = (h.root() / "package.zip").string();
    h.store().saveJob(job);

    h.run(h->load());
    // The resumed job holds the app once the engine's first event for it reaches the model, after the load.
    ASSERT_TRUE(h.runUntil([&] { return h.activity->held == 1; })) << "the resumed wait holds the app";
    // Apple answers at the engine's next poll; stapling a package that holds no app then stops the job.
    ASSERT_TRUE(h.clock->waitForSleepers(2));
    h.clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(h.runUntil([&] {
        const auto jobs = h->jobs.get();
        return jobs.count(job.id) && jobs.at(job.id).stage != JobStage::waitingForApple &&
               jobs.at(job.id).isWaitingOnUser();
    }));
    const ReleaseJob stopped = h->jobs.get().at(job.id);
    const auto problem = stopped.currentProblem();
    ASSERT_TRUE(problem);
    ASSERT_TRUE(h.runUntil([&] { return !h.notifications->posted().empty(); }));
    h.queue.runUntilIdle();
    ASSERT_EQ(h.notifications->posted().size(), 1u);
    EXPECT_EQ(h.notifications->posted()[0].summary, problem->title);
    EXPECT_EQ(h->notified.get(),
              (std::set<std::string>{job.id.text() + "-" + std::string(json::rawValue(stopped.stage)) + "-" +
                                     problem->title}));
    EXPECT_EQ(h.activity->held, 0) << "a job stopped for the user frees the app";
    EXPECT_EQ(h->screen(waiting.id), ProjectScreen::progress(job.id));
}

} // namespace
} // namespace qm

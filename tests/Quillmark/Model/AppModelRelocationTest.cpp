/*
 * Points an app whose project has moved at its new place with locateProject, and checks what may
 * be chosen and what changes. A test copies a sample project, records an app with an outdated path
 * through moved(), then chooses a path. An accepted choice updates the store and the model alike;
 * a refused one leaves the stored record as it was.
 */
#include "OperationFixtures.hpp"

#include "Platform/Bookmarks/Bookmark.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// A connected app whose project is no longer where the record says.
Project moved(ModelHarness& h, const std::string& name, const std::string& bundleIdentifier, ContainerKind kind) {
    auto project = h.makeProject(name, h.root() / "Old place" / (name + ".xcodeproj"));
    project.bundleIdentifier = bundleIdentifier;
    project.containerKind = kind;
    h.run(h->saveProject(project));
    Problem missing;
    missing.kind = Problem::Kind::projectMissing;
    missing.mainAction = Problem::Action::locateProject;
    // Set by hand, so that the tests can see whether locateProject clears it.
    h->attention.mutate([&](auto& all) { all[project.id] = missing; });
    return project;
}

// Returns the sentence locateProject refuses with, or an empty text when it ends normally, whether
// it changed something or not. An exception of another type isn't caught here and fails the test.
std::string refusal(ModelHarness& h, const Uuid& id, const fs::path& chosen) {
    try {
        h.run(h->locateProject(id, chosen));
    } catch (const ReleaseLock& lock) {
        return lock.what();
    }
    return "";
}

TEST(AppModelRelocationTest, TheChosenProjectMustBuildTheSameApp) {
    ModelHarness h;
    const auto pebbleCopy = h.copySampleProject("Pebble");
    const auto tallyCopy = h.copySampleProject("Tally");
    const auto pebble = moved(h, "Pebble", "com.example.Pebble", ContainerKind::project);

    EXPECT_EQ(refusal(h, pebble.id, tallyCopy / "Tally.xcodeproj"),
              "That project doesn't build com.example.Pebble. Choose Pebble's own project.");
    const auto notAProject = refusal(h, pebble.id, h.root() / "Old place");
    // Compares the start alone, since the reason after the colon may vary; the whole text is
    // printed on failure.
    EXPECT_EQ(notAProject.rfind("Quillmark couldn't read that project: ", 0), 0u) << notAProject;
    EXPECT_EQ(h.store().loadProject(pebble.id), pebble);
    EXPECT_TRUE(h->attention.get().contains(pebble.id));

    const auto chosen = pebbleCopy / "Pebble.xcodeproj";
    h.run(h->locateProject(pebble.id, chosen));
    const auto located = *h.store().loadProject(pebble.id);
    EXPECT_EQ(located.containerPath, chosen.string());
    EXPECT_EQ(located.containerKind, ContainerKind::project);
    // equivalent() compares the files on disk, so a differently spelled path to the same project
    // passes; containerPath above must match as text.
    EXPECT_TRUE(fs::equivalent(located.projectFilePath, chosen)) << located.projectFilePath;
    ASSERT_TRUE(located.bookmark);
    EXPECT_EQ(Bookmark::fromData(*located.bookmark)->resolve()->path, chosen);
    EXPECT_EQ(located.scheme, pebble.scheme);
    EXPECT_EQ(located.bundleIdentifier, pebble.bundleIdentifier);
    EXPECT_FALSE(h->attention.get().contains(pebble.id));
    EXPECT_EQ(h->project(pebble.id)->containerPath, chosen.string());
}

TEST(AppModelRelocationTest, AWorkspaceKeepsTheProjectThatHoldsTheApp) {
    ModelHarness h;
    const auto studioCopy = h.copySampleProject("Studio");
    const auto studio = moved(h, "Studio", "com.example.Studio", ContainerKind::project);
    Problem sandbox;
    sandbox.kind = Problem::Kind::sandboxSettings;
    // Overwrites the missing-project problem that moved() stored, as the map holds one problem per
    // app.
    h->attention.mutate([&](auto& all) { all[studio.id] = sandbox; });

    const auto workspace = studioCopy / "Studio.xcworkspace";
    h.run(h->locateProject(studio.id, workspace));
    const auto located = *h->project(studio.id);
    EXPECT_EQ(located.containerKind, ContainerKind::workspace);
    EXPECT_EQ(located.containerPath, workspace.string());
    // With a workspace the two paths part: containerPath is the workspace, projectFilePath the
    // project inside it that holds the app.
    EXPECT_TRUE(fs::equivalent(located.projectFilePath, studioCopy / "Studio" / "Studio.xcodeproj"))
        << located.projectFilePath;
    // Only a missing-project problem is cleared.
    EXPECT_EQ(h->attention.get().at(studio.id).kind, Problem::Kind::sandboxSettings);
}

TEST(AppModelRelocationTest, AnUnfinishedReleaseOrAnUnknownAppChangesNothing) {
    ModelHarness h;
    const auto pebbleCopy = h.copySampleProject("Pebble");
    const auto pebble = moved(h, "Pebble", "com.example.Pebble", ContainerKind::project);
    ReleaseJob job(Uuid::random(), pebble.id, "1.4", "57", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    // A release that stopped waiting still counts as unfinished, so the choice below is refused
    // although the project is the right one.
    job.stage = JobStage::stoppedWaiting;
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    EXPECT_EQ(refusal(h, pebble.id, pebbleCopy / "Pebble.xcodeproj"),
              "Pebble 1.4 isn't finished. Finish or discard it first: it depends on the project and the feed as they "
              "are.");
    EXPECT_EQ(h.store().loadProject(pebble.id), pebble);

    // The empty text here means that an unknown id is ignored without an error, not accepted: no
    // project is added.
    EXPECT_EQ(refusal(h, Uuid::random(), pebbleCopy / "Pebble.xcodeproj"), "");
    EXPECT_EQ(h->projects.get().size(), 1u);
}

} // namespace
} // namespace qm::testing

/*
 * Moves an app history out of one model as a zip and into another, and checks what the import
 * refuses. Each ModelHarness plays one machine, and the key file and the zip pass between them as
 * plain paths. What an import does depends on what the receiving side already holds, so projects,
 * keys and jobs are put in place before it runs. Results are read from the model and, where saving
 * matters, from the store as well.
 */
#include "OperationFixtures.hpp"

#include "Persistence/HistoryTransferError.hpp"
#include "Quillmark/Model/AppBundleInfo.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// Saves the project through the model, so both the model and its store know it. The returned copy
// doesn't follow later changes; a test that edits it has to save it again.
Project app(ModelHarness& h, const std::string& name, KeyBackupState backup = KeyBackupState::notNeeded()) {
    auto project = h.makeProject(name, h.root() / (name + ".xcodeproj"));
    project.uploadFolder = "https://example.com/" + name + "/";
    project.keyBackup = backup;
    h.run(h->saveProject(project));
    return project;
}

TEST(AppModelHistoryTransferTest, HistoryTravelsToAnotherMachineAndBack) {
    ModelHarness here;
    auto pebble = app(here, "Pebble");
    const auto publicKey = here->env.keyStore->createKey("com.example.Pebble");
    // The binding names an account that differs from the one the key is stored under, which gives
    // the import on the other machine something to correct.
    pebble.sparkle = SparkleBinding{"pebble-old-account", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    here.run(here->saveProject(pebble));
    auto tally = app(here, "Tally");
    const auto tallyKey = here->env.keyStore->createKey("com.example.Tally");
    tally.sparkle = SparkleBinding{"com.example.Tally", tallyKey, SparkleBinding::fingerprintOf(tallyKey)};
    here.run(here->saveProject(tally));
    // Build "1" becomes version 1.1, "2" becomes 1.2 and "7" becomes 1.7: two releases for Pebble
    // and one for Tally, the counts expected after the import. They go straight into the store, so
    // the export has to pick them up from there.
    for (const auto& [project, build] : {std::pair{pebble, "1"}, std::pair{pebble, "2"}, std::pair{tally, "7"}})
        here.store().saveRelease(makeRelease(project, "1." + std::string(build), build));
    const auto keyFile = here.root() / "pebble-key.txt";
    here->env.keyStore->exportBackup("com.example.Pebble", keyFile);

    const auto file = here.root() / "Quillmark History.zip";
    const auto manifest = here.run(here->exportHistory(file));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(manifest.exportedBy, AppBundleInfo::current().identity());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // identity begins with this prefix.
    EXPECT_EQ(manifest.exportedBy.rfind("Quillmark ", 0), 0u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. A missing build number shows as a question mark.
    EXPECT_EQ((AppBundleInfo{"1.2", std::nullopt}.identity()), "Quillmark 1.2 (?)");
    EXPECT_EQ(manifest.apps.size(), 2u);

    // The other machine has Pebble's key under its bundle identifier only, and no key of Tally's.
    ModelHarness there;
    const auto inkwell = app(there, "Inkwell");
    there->selectedProjectID = inkwell.id;
    // The key has to be there before the import, which matches each binding against the key store:
    // Pebble's account is switched to this one, while Tally gets a problem.
    there->env.keyStore->restoreBackup(keyFile, "com.example.Pebble");
    const auto result = there.run(there->importHistory(file));
    EXPECT_EQ(result.addedProjectIDs.size(), 2u);

    const auto projects = there->projects.get();
    ASSERT_EQ(projects.size(), 3u);
    // Imported apps go after those already there, yet the selection moves to the first one added.
    EXPECT_EQ(projects.front().id, inkwell.id);
    EXPECT_EQ(there->selectedProjectID.get(), result.addedProjectIDs.front());
    EXPECT_EQ(there->history(pebble.id).releases.size(), 2u);
    EXPECT_EQ(there->history(tally.id).releases.size(), 1u);
    EXPECT_EQ(there->project(pebble.id)->sparkle->account, "com.example.Pebble");
    // Read from the store too, so a correction made only in memory would fail here.
    EXPECT_EQ(there.store().loadProject(pebble.id)->sparkle->account, "com.example.Pebble");
    EXPECT_FALSE(there->attention.get().contains(pebble.id));
    const auto attention = there->attention.get();
    ASSERT_TRUE(attention.contains(tally.id));
    EXPECT_EQ(attention.at(tally.id).kind, Problem::Kind::keyMissing);
    EXPECT_EQ(attention.at(tally.id).title, "Tally's update key isn't on this Mac");

    // Tally's project isn't at its recorded path here either: the status line and the card both speak of that
    // first, with Locate Project… at once; the key's card follows once the project is found.
    const auto importedTally = *there->project(tally.id);
    EXPECT_EQ(there->statusLine(importedTally).text, "Project not found");
    ASSERT_TRUE(there->readinessProblem(importedTally));
    EXPECT_EQ(there->readinessProblem(importedTally)->kind, Problem::Kind::projectMissing);
    EXPECT_EQ(there->readinessProblem(importedTally)->mainAction, Problem::Action::locateProject);
    // An empty directory at the recorded path is enough for the project to count as found.
    fs::create_directories(importedTally.containerPath);
    EXPECT_EQ(there->readinessProblem(importedTally)->kind, Problem::Kind::keyMissing);
    fs::remove_all(importedTally.containerPath);

    // Importing the same file again adds nothing and keeps the selection.
    there->selectedProjectID = inkwell.id;
    const auto again = there.run(there->importHistory(file));
    EXPECT_TRUE(again.addedProjectIDs.empty());
    EXPECT_EQ(again.merged.size(), 2u);
    EXPECT_EQ(there->projects.get().size(), 3u);
    EXPECT_EQ(there->selectedProjectID.get(), inkwell.id);

    // Back home, a release made there merges into the app here.
    auto newer = makeRelease(pebble, "1.3", "3");
    there.store().saveRelease(newer);
    const auto back = there.root() / "Back.zip";
    there.run(there->exportHistory(back));
    here.run(here->importHistory(back));
    EXPECT_EQ(here->history(pebble.id).releases.size(), 3u);
    EXPECT_EQ(here->projects.get().size(), 3u); // Inkwell came along
}

TEST(AppModelHistoryTransferTest, AnUnfinishedReleaseOrABadFileRefusesTheImport) {
    ModelHarness h;
    const auto pebble = app(h, "Pebble");
    ReleaseJob job(Uuid::random(), pebble.id, "2.1", "9", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    // A failed job still counts as unfinished and holds the lock until it is discarded.
    job.stage = JobStage::failed;
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    const std::string sentence =
        "Pebble 2.1 isn't finished. Finish or discard it first: it depends on the project and the feed as they are.";
    EXPECT_EQ(std::string(h->historyImportLock()->what()), sentence);
    try {
        // This zip doesn't exist. Getting the lock's sentence and not a file error shows that the
        // lock is checked before the file is opened.
        h.run(h->importHistory(h.root() / "nothing.zip"));
        ADD_FAILURE() << "imported while a release is unfinished";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), sentence);
    }
    // With no job left the lock is gone, so the next import fails because of its file alone.
    h->jobs.set({});
    EXPECT_FALSE(h->historyImportLock());

    const auto notAZip = h.root() / "notes.zip";
    files::writeAtomically(notAZip, "plain text");
    EXPECT_THROW(h.run(h->importHistory(notAZip)), HistoryTransferError);
    EXPECT_EQ(h->projects.get().size(), 1u);
}

TEST(AppModelHistoryTransferTest, AppsWithoutAKeyBackupOnRecord) {
    ModelHarness h;
    app(h, "Saved", KeyBackupState::saved(Timestamp{}));
    app(h, "Pending", KeyBackupState::pending());
    app(h, "NotNeeded", KeyBackupState::notNeeded());
    app(h, "Dismissed", KeyBackupState::dismissed());
    std::vector<std::string> names;
    for (const auto& each : h->projectsWithoutKeyBackup())
        names.push_back(each.name);
    // A dismissed backup is still listed, since no copy of the key was made; saved and notNeeded
    // are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Pending", "Dismissed"}));
}

} // namespace
} // namespace qm::testing

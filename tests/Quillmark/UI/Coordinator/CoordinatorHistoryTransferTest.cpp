// Exporting and importing the history: the questions, the panels, what is written and what the import reports.
#include "CoordinatorFixture.hpp"

#include "Persistence/FileStore.hpp"
#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// Alerts and panels are recorded in the order they open and stay recorded once answered, so the
// indexes grow through the test: the panel cancelled first is 0, and the one that gets a file is
// 1.
TEST(CoordinatorHistoryTransferTest, ExportAsksFirstAndWritesOnlyWhereChosen) {
    CoordinatorWorld w;
    w.coordinator->exportHistory();
    EXPECT_EQ(w.h.dialogs.alertTitles(), std::vector<std::string>{"There's no history to export yet"});
    EXPECT_EQ(w.h.dialogs.alerts.back().request.informativeText,
              "Add an app first. Its history is what moves to another Mac.");

    // Two apps owe a key backup, one has saved it.
    for (const std::string name : {"Tally", "Pebble", "Slate"}) {
        // Slate is the one app with a saved backup. The question's sentence must therefore join
        // just the two pending names, "Tally and Pebble", and leave Slate out.
        Project project = w.connect(name);
        project.keyBackup = name == "Slate" ? KeyBackupState::saved(project.createdAt) : KeyBackupState::pending();
        w.h.run(w.h->saveProject(project));
    }
    // With apps in place the same press now asks a question in place of the refusal above. No save
    // panel exists until that question is answered.
    w.coordinator->exportHistory();
    const auto& question = w.h.dialogs.alerts.back();
    EXPECT_FALSE(question.hadWindow) << "application-modal";
    EXPECT_NE(question.request.informativeText.find("No update key backup is on record for Tally and Pebble."),
              std::string::npos)
        << question.request.informativeText;
    w.h.dialogs.pressButton(1); // Cancel
    EXPECT_TRUE(w.h.dialogs.savePanels.empty());

    // Button 0 goes on to the save panel, where button 1 above ended the export. The count of
    // exactly one panel also shows that the cancelled round left none behind.
    w.coordinator->exportHistory();
    w.h.dialogs.pressButton(0);
    ASSERT_EQ(w.h.dialogs.savePanels.size(), 1u);
    const auto& panel = w.h.dialogs.savePanels.back().request;
    // The date is the first ten characters of the ISO 8601 time, so 2031-04-05T10:20:30Z would
    // give "2031-04-05". It is taken from the harness's clock, the one the coordinator's name is
    // compared against.
    EXPECT_EQ(panel.proposedName,
              "Quillmark History " + time::iso8601(time::toTimestamp(w.h.clock->now())).substr(0, 10) + ".zip");
    EXPECT_EQ(panel.message, "Choose where to save the history.");
    EXPECT_EQ(panel.extension, "zip");
    // An empty answer is a cancelled panel. The queue is drained before looking, so an export that
    // had been started by mistake would get its chance to show up as a revealed file.
    w.h.dialogs.answerSavePanel(0, std::nullopt);
    w.h.queue.runUntilIdle();
    EXPECT_TRUE(w.h.workspace.revealed.empty());

    const fs::path file = w.h.root() / "out" / "History.zip";
    fs::create_directories(file.parent_path());
    w.coordinator->exportHistory();
    w.h.dialogs.pressButton(0);
    w.h.dialogs.answerSavePanel(1, file);
    // The export finishes after the panel has closed, so the test waits for the file to be
    // revealed and only then looks for it on disk.
    ASSERT_TRUE(w.h.runUntil([&] { return !w.h.workspace.revealed.empty(); }));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(w.h.workspace.revealed, std::vector<fs::path>{file});
    EXPECT_TRUE(w.errors().empty());
}

TEST(CoordinatorHistoryTransferTest, ImportShowsWhatComesAndWhatCame) {
    // Another Mac's history: Tally and Pebble, one release each.
    CoordinatorWorld other;
    const Project tally = other.connect("Tally");
    const Project pebble = other.connect("Pebble");
    other.stage(tally, "1.0", "10");
    other.stage(pebble, "2.0", "20");
    // The file lies in the other world's folder, so that world has to stay in scope until the last
    // import below has read it.
    const fs::path file = other.h.root() / "History.zip";
    // The export has to run while both projects still exist. Pebble's folder is deleted only
    // afterwards, because both worlds share one file system and the imported path would otherwise
    // still lead to a project.
    other.h.run(other.h->exportHistory(file));
    // Pebble's project isn't on this Mac.
    fs::remove_all(pebble.containerURL());

    CoordinatorWorld w;
    Project here = w.connect("Tally");
    // Both worlds must give Tally the same bundle identifier. This is the precondition for the
    // later "Already here: Tally".
    ASSERT_EQ(here.bundleIdentifier, tally.bundleIdentifier);
    w.workingJob(here);
    w.coordinator->importHistory();
    EXPECT_EQ(w.h.dialogs.alertTitles(), std::vector<std::string>{"History can't be imported right now"});
    EXPECT_TRUE(w.h.dialogs.openPanels.empty());
    // Clearing the jobs lifts the refusal. Its alert stays recorded, so the counts below start
    // from one.
    w.h->jobs.set({});

    w.coordinator->importHistory();
    ASSERT_EQ(w.h.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(w.h.dialogs.openPanels[0].request,
              (OpenPanelRequest{"Choose a Quillmark History file exported on another Mac.",
                                "Import",
                                {"zip"},
                                {},
                                false,
                                std::nullopt,
                                "history"}));
    w.h.dialogs.answerOpenPanel(0, std::nullopt);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h.dialogs.alerts.size(), 1u) << "cancelled: nothing read";

    // A file that isn't a history: the store's sentence, nothing imported.
    const fs::path notHistory = w.h.root() / "photo.zip";
    // The failure is collected in errors(), apart from the recorded alerts, which is why the next
    // question is still alert number two.
    files::writeAtomically(notHistory, "not a zip");
    w.coordinator->importHistory();
    w.h.dialogs.answerOpenPanel(1, notHistory);
    ASSERT_TRUE(w.h.runUntil([&] { return !w.errors().empty(); }));
    EXPECT_EQ(w.h->projects.get().size(), 1u);

    w.coordinator->importHistory();
    w.h.dialogs.answerOpenPanel(2, file);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h.dialogs.alerts.size() == 2; }));
    const auto& question = w.h.dialogs.alerts.back().request;
    // The apps are named in the file's order.
    const HistoryManifest manifest = FileStore::readHistoryManifest(file);
    ASSERT_EQ(manifest.apps.size(), 2u);
    EXPECT_EQ(question.messageText,
              "Import history for " + manifest.apps[0].name + " and " + manifest.apps[1].name + "?");
    EXPECT_NE(question.informativeText.find("\n\nAdded: Pebble.\n\nAlready here: Tally. They get only the releases "
                                            "they're missing"),
              std::string::npos)
        << question.informativeText;
    w.h.dialogs.pressButton(1);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h->projects.get().size(), 1u) << "Cancel imports nothing";

    w.coordinator->importHistory();
    w.h.dialogs.answerOpenPanel(3, file);
    // Alert three is the question asked again after the cancelled one, and alert four is the
    // report once the import has run.
    ASSERT_TRUE(w.h.runUntil([&] { return w.h.dialogs.alerts.size() == 3; }));
    w.h.dialogs.pressButton(0);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h.dialogs.alerts.size() == 4; }));
    const auto& result = w.h.dialogs.alerts.back();
    EXPECT_EQ(result.request.messageText, "History imported");
    EXPECT_FALSE(result.hadWindow);
    // Tally was only connected here, with no release of its own, so the other Mac's 1.0 (10) is
    // the one it gains. Pebble is new and is reported as an added app, without a release count.
    EXPECT_EQ(result.request.informativeText,
              "Added Pebble.\n\nTally gained 1 release.\n\nSome apps need a step on this Mac, like restoring their "
              "update key or locating their project. Their home shows what.");
    EXPECT_EQ(w.h->projects.get().size(), 2u);
    // The one error is still the one from photo.zip; the real import added none.
    EXPECT_EQ(w.errors().size(), 1u);
}

// One press, one question: Import History… pressed again while the chosen file is read, or while its question
// is open, opens nothing more.
TEST(CoordinatorHistoryTransferTest, ImportAsksOnceWhileItsQuestionIsOnItsWayOrOpen) {
    CoordinatorWorld other;
    other.stage(other.connect("Tally"), "1.0", "10");
    const fs::path file = other.h.root() / "History.zip";
    other.h.run(other.h->exportHistory(file));

    CoordinatorWorld w;
    w.coordinator->importHistory();
    ASSERT_EQ(w.h.dialogs.openPanels.size(), 1u);
    w.h.dialogs.answerOpenPanel(0, file);
    // Nothing runs the queue between the panel's answer and this press, so the press lands while
    // the file is still to be read. settle() then lets the reading finish, and one question
    // appears.
    w.coordinator->importHistory();
    w.settle();
    EXPECT_EQ(w.h.dialogs.openPanels.size(), 1u) << "pressed while the file was read";
    ASSERT_EQ(w.h.dialogs.alerts.size(), 1u);
    w.coordinator->importHistory();
    w.settle();
    EXPECT_EQ(w.h.dialogs.openPanels.size(), 1u) << "pressed while the question is open";
    EXPECT_EQ(w.h.dialogs.alerts.size(), 1u);

    // Answered, Import History… asks again.
    w.h.dialogs.pressButton(1);
    // The queue isn't run after the question is answered, so the answer itself has to free the
    // action for the next press.
    w.coordinator->importHistory();
    EXPECT_EQ(w.h.dialogs.openPanels.size(), 2u);
    w.h.dialogs.answerOpenPanel(1, std::nullopt);
    w.coordinator->importHistory();
    EXPECT_EQ(w.h.dialogs.openPanels.size(), 3u) << "a cancelled panel holds nothing";
}

} // namespace
} // namespace qm::testing

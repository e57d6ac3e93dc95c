// Renaming, locating, the sandbox fix and the updater file, the update key backup, the notary key sheet and the
// Settings window.
#include "CoordinatorFixture.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Files/Files.hpp"
#include "SparkleSigning/SparkleTools.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// Drives the coordinator through a CoordinatorWorld whose dialogs are recorded instead of shown: a
// test calls a coordinator method, checks the request that was captured, answers it by index and
// then runs the queue until the model or the sheets show the result. Alerts and open panels pile
// up for the length of a test, so an index or a count includes what earlier steps raised. The
// small helper here builds the answer to an alert from a button index, where 0 is Rename, and the
// text left in its field.
AlertAnswer typed(std::size_t button, std::string text) {
    AlertAnswer answer;
    answer.button = button;
    answer.text = std::move(text);
    return answer;
}

TEST(CoordinatorProjectDialogsTest, RenamingAsksForTheNameAndTheModelCleansIt) {
    CoordinatorWorld w;
    const Project project = w.connect("Tally");
    // The working job is what makes settingsLock return a reason, and the alert has to repeat that
    // reason word for word.
    w.workingJob(project);
    w.coordinator->rename(project.id);
    ASSERT_EQ(w.h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(w.h.dialogs.alerts[0].request.messageText, "Tally can't be renamed right now");
    EXPECT_EQ(w.h.dialogs.alerts[0].request.informativeText, *w.h->settingsLock(project.id));
    EXPECT_FALSE(w.h.dialogs.alerts[0].request.textField) << "no field while locked";
    // Without jobs the lock is gone, so the loop below gets the alert with the text field.
    w.h->jobs.set({});

    const std::string longName(100, 'x');
    struct Case {
        AlertAnswer answer;
        std::string stored;
    };
    // The cases share one project and run in order. The first three leave "Tally": the other
    // button drops the text, blanks alone are no name, and the same name changes nothing. The
    // fourth is trimmed to "Tally Pro", so the fifth alert is titled "Rename Tally Pro", and its
    // 100 characters are cut to 80.
    const std::vector<Case> cases{
        {typed(1, "Ignored"), "Tally"},
        {typed(0, "   "), "Tally"},
        {typed(0, "Tally"), "Tally"},
        {typed(0, "  Tally Pro \n"), "Tally Pro"},
        {typed(0, longName), std::string(80, 'x')},
    };
    for (const Case& c : cases) {
        // Read before the call, because the title, the field's text and its placeholder all show
        // the name as it was.
        const std::string before = w.h->project(project.id)->name;
        w.coordinator->rename(project.id);
        const auto& request = w.h.dialogs.alerts.back().request;
        EXPECT_EQ(request.messageText, "Rename " + before);
        ASSERT_TRUE(request.textField);
        EXPECT_EQ(*request.textField, (AlertTextField{before, before, "Name", false}));
        EXPECT_EQ(request.buttons[0].title, "Rename");
        EXPECT_EQ(w.h.dialogs.alerts.back().window, &w.window);
        w.h.dialogs.answerAlert(w.h.dialogs.alerts.size() - 1, c.answer);
        // Three cases expect an unchanged name, which gives no condition to wait for, so the work
        // is left to finish before the name is read.
        w.settle();
        EXPECT_EQ(w.h->project(project.id)->name, c.stored);
    }

    w.coordinator->setMainWindow(nullptr);
    w.coordinator->rename(project.id);
    w.coordinator->rename(Uuid::random());
    // One alert from the locked attempt and five from the cases make 6; the last two calls must
    // add none.
    EXPECT_EQ(w.h.dialogs.alerts.size(), 1u + cases.size()) << "nothing without a main window or a project";
}

TEST(CoordinatorProjectDialogsTest, LocatingAcceptsOnlyTheSameApp) {
    CoordinatorWorld w;
    const Project tally = w.sample("Tally");
    const Project pebble = w.sample("Pebble");
    w.coordinator->locateProject(tally);
    ASSERT_EQ(w.h.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(w.h.dialogs.openPanels[0].request, (OpenPanelRequest{"Choose Tally's Xcode project or workspace.",
                                                                   "Choose",
                                                                   {"xcodeproj", "xcworkspace"},
                                                                   {"xcodeproj", "xcworkspace"},
                                                                   false,
                                                                   std::nullopt,
                                                                   "xcodeProject"}));
    w.h.dialogs.answerOpenPanel(0, std::nullopt);
    // The queue is run dry first, since an alert raised a little later would otherwise slip past
    // the check.
    w.h.queue.runUntilIdle();
    EXPECT_TRUE(w.h.dialogs.alerts.empty());

    w.coordinator->locateProject(tally);
    w.h.dialogs.answerOpenPanel(1, pebble.containerURL());
    ASSERT_TRUE(w.h.runUntil([&] { return !w.h.dialogs.alerts.empty(); }));
    EXPECT_EQ(w.h.dialogs.alerts[0].request.messageText, "Tally wasn't moved");
    // A result of 0 from rfind with start 0 means the text begins with this sentence; what follows
    // it is left open.
    EXPECT_EQ(w.h.dialogs.alerts[0].request.informativeText.rfind("That project doesn't build ", 0), 0u);
    EXPECT_EQ(w.h->project(tally.id)->containerPath, tally.containerPath);

    // The same app in a new place.
    const fs::path moved = w.h.root() / "moved";
    // Moves the folder that holds the project, so nothing is left at the stored path and the same
    // app now sits in "moved".
    fs::rename(fs::path(tally.containerPath).parent_path(), moved);
    w.coordinator->locateProject(tally);
    w.h.dialogs.answerOpenPanel(2, moved / "Tally.xcodeproj");
    // The local copy still carries the old path, so a difference shows that the model has taken
    // the new one.
    ASSERT_TRUE(w.h.runUntil([&] { return w.h->project(tally.id)->containerPath != tally.containerPath; }));
    // The one alert is still the refusal of Pebble; a successful move adds none.
    EXPECT_EQ(w.h.dialogs.alerts.size(), 1u);
}

TEST(CoordinatorProjectDialogsTest, TheSandboxFixIsReviewedThenApplied) {
    CoordinatorWorld w;
    const Project inkwell = w.sample("Inkwell");
    // The recheck puts the problem into attention, and its disappearance is how the waits below
    // recognise a finished fix.
    w.h.run(w.h->recheckSandbox(inkwell));
    ASSERT_TRUE(w.h->attention.get().contains(inkwell.id));

    w.coordinator->fixSandboxSettings(inkwell.id, std::nullopt);
    ASSERT_TRUE(w.h.runUntil([&] { return w.onApply != nullptr; }));
    EXPECT_EQ(w.openSheets(), std::vector<std::string>{"reviewChanges:Apply Changes"});
    EXPECT_TRUE(w.h->attention.get().contains(inkwell.id)) << "nothing is written before the review";
    // The test plays the sheet's part: it closes the review, then calls the callback that applies
    // the plan.
    w.coordinator->dismissSheet();
    w.onApply();
    ASSERT_TRUE(w.h.runUntil([&] { return !w.h->attention.get().contains(inkwell.id); }));

    // Fixed meanwhile: the empty plan is applied at once, without a sheet.
    w.sheetsMade.clear();
    // The settings are already right at this point, so the problem is planted by hand to stand for
    // an outdated entry.
    Problem stale;
    stale.kind = Problem::Kind::sandboxSettings;
    w.h->attention.mutate([&](auto& all) { all[inkwell.id] = stale; });
    w.coordinator->fixSandboxSettings(inkwell.id, std::nullopt);
    ASSERT_TRUE(w.h.runUntil([&] { return !w.h->attention.get().contains(inkwell.id); }));
    // Checks the sheets made, not those open, so a sheet that appeared and closed again would
    // count too.
    EXPECT_TRUE(w.sheetsMade.empty());

    // An app that is gone: the model's sentence.
    w.coordinator->fixSandboxSettings(Uuid::random(), std::nullopt);
    ASSERT_TRUE(w.h.runUntil([&] { return !w.errors().empty(); }));
    EXPECT_EQ(w.errors().back(), "Quillmark can't find this app anymore.");
}

TEST(CoordinatorProjectDialogsTest, AFailedUpdaterFileShowsWhyAndNoFinishSetup) {
    CoordinatorWorld w;
    const Project pebble = w.sample("Pebble");
    // The working job makes the first attempt fail, and the open history sheet must survive that
    // failure.
    w.workingJob(pebble);
    w.coordinator->presentSheet(w.sheet("history"));
    w.coordinator->addUpdaterFile(pebble.id);
    ASSERT_TRUE(w.h.runUntil([&] { return !w.errors().empty(); }));
    EXPECT_EQ(w.openSheets(), std::vector<std::string>{"history"});

    w.h->jobs.set({});
    w.coordinator->addUpdaterFile(pebble.id);
    ASSERT_TRUE(w.h.runUntil([&] { return w.openSheets() == std::vector<std::string>{"finishSetup:Pebble"}; }))
        << "Finish Setup replaces the sheet that was open";
}

TEST(CoordinatorProjectDialogsTest, RestoringTheKeyResumesOnlyTheJobThatWaitedForIt) {
    CoordinatorWorld w;
    Project project = w.connect("Tally");
    // The public key is derived from this same text, so the binding saved below matches what the
    // backup file holds.
    const std::string keyText = base64::encode(randomBytes(32));
    const std::string publicKey = *SparkleTools::publicKey(keyText);
    project.sparkle = SparkleBinding{"com.example.Tally", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    w.h.run(w.h->saveProject(project));
    const fs::path backup = w.h.root() / "Tally Update Key Backup.txt";
    files::writeAtomically(backup, keyText);
    const fs::path wrong = w.h.root() / "notes.txt";
    files::writeAtomically(wrong, "not a key");

    // From App Settings: the panel on the sheet's window; a wrong file is refused there; the engine is untouched.
    QWidget settingsSheet;
    w.coordinator->restoreKeyBackup(project, std::nullopt, &settingsSheet);
    ASSERT_EQ(w.h.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(w.h.dialogs.openPanels[0].window, &settingsSheet);
    EXPECT_EQ(w.h.dialogs.openPanels[0].request.prompt, "Restore");
    w.h.dialogs.answerOpenPanel(0, wrong);
    ASSERT_TRUE(w.h.runUntil([&] { return !w.h.dialogs.alerts.empty(); }));
    EXPECT_EQ(w.h.dialogs.alerts[0].request.messageText, "The update key wasn't restored");
    EXPECT_EQ(w.h.dialogs.alerts[0].window, &settingsSheet);
    // Passing no job means there is nothing to resume, so no preflight may run.
    EXPECT_EQ(w.stages->calls(fakes::StageOp::preflight), 0);

    // From a job's card: restored, then the job goes on.
    const ReleaseJob job = w.jobWaitingForUser(project);
    w.coordinator->restoreKeyBackup(project, job, nullptr);
    // With no window passed in, the panel falls back to the main window.
    EXPECT_EQ(w.h.dialogs.openPanels[1].window, &w.window);
    w.h.dialogs.answerOpenPanel(1, backup);
    // The count was 0 before the waiting job was made, so reaching 2 takes a further preflight
    // after the job's first one.
    ASSERT_TRUE(w.h.runUntil([&] { return w.stages->calls(fakes::StageOp::preflight) == 2; }));
    EXPECT_EQ(w.h.env().keyStore->publicKey("com.example.Tally"), publicKey);
    // The only alert is the one for the wrong file; a good restore is silent.
    EXPECT_EQ(w.h.dialogs.alerts.size(), 1u);

    // Without any window there is no panel.
    w.coordinator->setMainWindow(nullptr);
    w.coordinator->restoreKeyBackup(project, std::nullopt, nullptr);
    EXPECT_EQ(w.h.dialogs.openPanels.size(), 2u);
}

} // namespace
} // namespace qm::testing

// The sheets that follow a connection (Finish Setup, Set Up by Hand) and the two static ones (review, how-to).
#include "SheetFixtures.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/HowToController.hpp"
#include "Quillmark/UI/Connect/InstructionsController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Kit/CodeSnippetView.hpp"

#include <QLabel>

#include <algorithm>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using Item = PendingSetupItem;

/// Tally connected for setup by hand, as the connect sheet leaves it.
Project connectedByHand(ScreenHarness& h) {
    // The `Project` is returned by value, so it is a snapshot: later changes to the stored project
    // don't show in it, and the tests read `h->project(project.id)` again for those. The session
    // must be read before the folder is set and the connection made. `EXPECT_TRUE` is used because
    // gtest's `ASSERT_` macros can't return from a function that yields a value.
    SessionFixture f(h, sampleContainer(h, "Tally"));
    f.read();
    f.session->setUploadFolderText("https://cdn.example.com/tally/");
    EXPECT_TRUE(f.connectByHand());
    return *h->project(f.session->projectID);
}

// "Create Key" makes the key and binds it to the project, so the backup the Finish Setup sheet asks for can be
// saved and the setup check knows the key.
TEST(SetUpByHand, CreateKeyBindsTheKeySoItsBackupCanBeSaved) {
    // Locals are destroyed in reverse order, so the sheet goes first, then the harness whose
    // context it was given, then the host. Keep this order of declarations when adding to a test.
    SheetHost host;
    ScreenHarness h;
    const auto project = connectedByHand(h);
    auto sheet = std::make_unique<InstructionsController>(h.context(), project.id);
    host.present(*sheet);
    // Looked for before any settling, so this catches the sheet in the state it has at once after
    // being presented. Moved below the wait, the check would meet the loaded page instead.
    EXPECT_TRUE(named<QWidget>(*sheet, "loading"));
    settleUntil(h, [&] { return sheet->isLoaded(); });
    EXPECT_FALSE(sheet->loaded().publicKey);
    EXPECT_EQ(shown<QLabel>(*sheet, "instructionsTitle")->text(), "Set up Tally by hand");
    saveScreenshot(*sheet, "set-up-by-hand-no-key");

    click(shown<QPushButton>(*sheet, "createKey"));
    // Asks whether a "createKey" button is visible, not whether one exists, so a hidden one counts
    // as gone. `isVisibleTo` judges visibility relative to the sheet, whether or not the sheet
    // itself is on screen.
    const auto createKeyShown = [&] {
        for (auto* button : sheet->findChildren<QPushButton*>("createKey"))
            if (button->isVisibleTo(sheet.get()))
                return true;
        return false;
    };
    // Waits for both the data and the widgets: the key in `loaded()` alone wouldn't prove that the
    // page has dropped its button, and the lookups below read the page.
    settleUntil(h, [&] { return sheet->loaded().publicKey && !createKeyShown(); });
    // The key store's own copy is the reference: the sheet's data, the project's binding and its
    // fingerprint are all compared with it.
    const auto key = *h.env().keyStore->publicKey("com.example.Tally");
    EXPECT_EQ(sheet->loaded().publicKey, key);
    const auto bound = *h->project(project.id);
    EXPECT_EQ(bound.sparkle, (SparkleBinding{"com.example.Tally", key, SparkleBinding::fingerprintOf(key)}));
    EXPECT_EQ(bound.keyBackup, KeyBackupState::pending());
    // The comparison covers order too: the backup comes before the check. Connecting by hand
    // leaves no `updaterHookup` here, unlike a setup written with `apply()`.
    EXPECT_EQ(bound.pendingSetup, (std::vector{Item::keyBackup, Item::setupCheck}));
    // The page may hold several snippets, so one whose whole code equals the key is enough.
    bool keyShown = false;
    for (auto* snippet : sheet->findChildren<kit::CodeSnippetView*>())
        keyShown = keyShown || snippet->code() == key;
    EXPECT_TRUE(keyShown);
    saveScreenshot(*sheet, "set-up-by-hand-key");

    const fs::path backup = h.root() / "backup.txt";
    // The path is handed over directly, so no save panel takes part. Below, just the `kind` is
    // compared, which leaves open whatever else the saved state holds.
    h.run(h->saveKeyBackup(project.id, backup));
    EXPECT_TRUE(fs::is_regular_file(backup));
    EXPECT_EQ(h->project(project.id)->keyBackup.kind, KeyBackupState::Case::saved);
}

TEST(SetUpByHand, CopiesCodeAndHandsOverToTheCheck) {
    SheetHost host;
    ScreenHarness h;
    const auto project = connectedByHand(h);
    auto sheet = std::make_unique<InstructionsController>(h.context(), project.id);
    host.present(*sheet);
    settleUntil(h, [&] { return sheet->isLoaded(); });
    const auto& steps = sheet->loaded().steps;
    // Picks the first step whose code spans more than one line. `step.code` is tested before it is
    // dereferenced, as a step may have no code.
    const auto updater = std::find_if(steps.begin(), steps.end(), [](const auto& step) {
        return step.code && step.code->find('\n') != std::string::npos;
    });
    // Has to stop the test on failure, since `updater` is dereferenced below and `end()` can't be.
    ASSERT_NE(updater, steps.end());
    click(shown<QPushButton>(*sheet, "copyCode"));
    ASSERT_EQ(h.workspace.clipboard.size(), 1u);
    EXPECT_EQ(h.workspace.clipboard[0], *updater->code);
    sheet->copyStep(steps.size()); // past the end: nothing
    EXPECT_EQ(h.workspace.clipboard.size(), 1u);

    // The click itself closes this sheet, while the next one is looked for only after settling.
    // `presented` then finds the Finish Setup sheet that took over.
    click(shown<QPushButton>(*sheet, "checkSetup"));
    EXPECT_FALSE(sheet->isVisible());
    settle(h);
    auto* finish = presented<FinishSetupController>(h);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(h->setupChecks.get().at(project.id).kind, SetupCheckState::Kind::running);
    // Waits the check out, whatever its result, so the test doesn't end with one still running.
    settleUntil(h, [&] { return h->setupChecks.get().at(project.id).kind == SetupCheckState::Kind::finished; });
}

TEST(SetUpByHand, AProjectThatCantBeReadShowsTheNotice) {
    SheetHost host;
    ScreenHarness h;
    const auto project = connectedByHand(h);
    // Removed after connecting but before the sheet is built: the project's record still exists,
    // and just the container it points to is gone.
    fs::remove_all(fs::path(project.containerPath));
    auto sheet = std::make_unique<InstructionsController>(h.context(), project.id);
    host.present(*sheet);
    // A failed read must end the loading as well. If it didn't, `isLoaded()` would stay false and
    // this wait would never be met.
    settleUntil(h, [&] { return sheet->isLoaded(); });
    EXPECT_TRUE(shown<QLabel>(*sheet, "unreadable"));
    EXPECT_TRUE(sheet->loaded().steps.empty());
    saveScreenshot(*sheet, "set-up-by-hand-unreadable");
}

TEST(FinishSetup, SkippingTheBackupTakesItsCardAway) {
    SheetHost host;
    ScreenHarness h;
    auto project = h.makeProject("Tally", sampleContainer(h, "Tally"));
    // The state is set straight on the record rather than reached through a session. It must be
    // saved before the sheet is made, as the sheet is given only the project's id.
    project.keyBackup = KeyBackupState::pending();
    project.pendingSetup = {Item::keyBackup, Item::updaterHookup, Item::setupCheck};
    project.usesSwiftUILifecycle = false;
    h.run(h->saveProject(project));
    auto sheet = std::make_unique<FinishSetupController>(h.context(), project.id);
    host.present(*sheet);
    // `page()` is tested first because it can be empty until the sheet has loaded. The card is
    // awaited too, since the clicks below need the widgets and not just the data.
    settleUntil(h, [&] { return sheet->page() && sheet->findChild<QWidget*>("backupCard"); });
    EXPECT_EQ(shown<QPushButton>(*sheet, "runCheck")->toolTip().contains("Save the key backup first."), true);

    // The alert's first button saves instead; "Skip" skips.
    click(shown<QPushButton>(*sheet, "skipBackup"));
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(h.dialogs.alerts[0].request.messageText, "Skip the backup?");
    // Buttons count from 0, so 1 is the second one, "Skip".
    h.dialogs.pressButton(1);
    settleUntil(h, [&] { return h->project(project.id)->keyBackup == KeyBackupState::dismissed(); });
    EXPECT_EQ(sheet->findChild<QWidget*>("backupCard"), nullptr);
    // Skipping leaves no open flag behind for the backup: the two that are false match in number
    // the two items still owed, the hookup and the check.
    EXPECT_EQ(sheet->page()->steps, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(shown<QPushButton>(*sheet, "runCheck")->isEnabled());
    EXPECT_TRUE(shown<QWidget>(*sheet, "hookupCard")->property("emphasised").toBool());
    saveScreenshot(*sheet, "finish-setup-skipped");

    // Leaving for later closes the sheet but settles nothing: of the three items set at the start,
    // only the backup that was skipped is gone.
    click(shown<QPushButton>(*sheet, "finishLater"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(h->project(project.id)->pendingSetup, (std::vector{Item::updaterHookup, Item::setupCheck}));
}

/// Finish Setup shown for `name`, whose key is made and whose backup is still to save.
std::unique_ptr<FinishSetupController> backupPending(SheetHost& host, ScreenHarness& h, const std::string& name,
                                                     const std::string& keyAccount, Project& project) {
    // `project` is filled for the caller, who needs its id afterwards. The Tally sample serves as
    // the container whatever `name` is, so a test can choose a name that has no sample of its own.
    project = h.makeProject(name, sampleContainer(h, "Tally"));
    const auto publicKey = h.env().keyStore->createKey(keyAccount);
    // The key and its fingerprint must belong together, so both come from the same `publicKey`,
    // stored under the same `keyAccount`.
    project.sparkle = SparkleBinding{keyAccount, publicKey, SparkleBinding::fingerprintOf(publicKey)};
    project.keyBackup = KeyBackupState::pending();
    project.pendingSetup = {Item::keyBackup, Item::setupCheck};
    h.run(h->saveProject(project));
    auto sheet = std::make_unique<FinishSetupController>(h.context(), project.id);
    host.present(*sheet);
    // Returns only once the backup card is there, so callers can click "saveBackup" straight away.
    settleUntil(h, [&] { return sheet->page() && sheet->findChild<QWidget*>("backupCard"); });
    return sheet;
}

TEST(FinishSetup, TheBackupOfAnAppNamedWithASlashIsProposedAsOneFile) {
    SheetHost host;
    ScreenHarness h;
    Project project;
    auto sheet = backupPending(host, h, "AC/DC Player", "com.example.player", project);

    // Taken as a path, "AC/DC Player Update Key Backup.txt" would mean a file "DC Player Update
    // Key Backup.txt" in a folder "AC". With the slash turned into a hyphen it is one file name.
    const fs::path backup = h.root() / "AC-DC Player Update Key Backup.txt";
    // The panel's answer has to be queued before the click that opens it. The answer decides where
    // the file goes, while `proposedName` is what the sheet suggested, so each is checked on its
    // own.
    h.dialogs.scriptedSavePanels.push_back(backup);
    click(shown<QPushButton>(*sheet, "saveBackup"));
    settleUntil(h, [&] { return h->project(project.id)->keyBackup.kind == KeyBackupState::Case::saved; });
    EXPECT_EQ(h.dialogs.savePanels.back().request.proposedName, "AC-DC Player Update Key Backup.txt");
    EXPECT_TRUE(fs::is_regular_file(backup));
}

// Saving the backup by keyboard replaces the page the focus was on: the focus goes on to the next step's button, so
// a person who works by keyboard isn't left on nothing.
TEST(FinishSetup, AfterSaveBackupTheFocusGoesOnToTheCheck) {
    SheetHost host;
    ScreenHarness h;
    Project project;
    auto sheet = backupPending(host, h, "Tally", "com.example.Tally", project);
    sheet->activateWindow();
    // `QApplication::focusWidget()` reports focus only in an active window, so without this the
    // last check would say nothing about the sheet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));

    auto* save = shown<QPushButton>(*sheet, "saveBackup");
    save->setFocus(Qt::TabFocusReason);
    h.dialogs.scriptedSavePanels.push_back(h.root() / "Tally Update Key Backup.txt");
    // Space presses the focused button, as a person at the keyboard would. `save` isn't used after
    // this, because the page it belongs to is replaced.
    QTest::keyClick(save, Qt::Key_Space);
    settleUntil(h, [&] { return h->project(project.id)->keyBackup.kind == KeyBackupState::Case::saved; });
    EXPECT_EQ(QApplication::focusWidget(), shown<QPushButton>(*sheet, "runCheck"));
}

/// Pastes the updater's two lines into the Tally sample's AppDelegate.swift, where the hookup card says.
void pasteUpdaterLines(const fs::path& container) {
    const fs::path delegate = container.parent_path() / "Tally" / "AppDelegate.swift";
    std::string text = files::read(delegate);
    // Inserted in front of the marker, so the new property lands just above `windowController`.
    // The marker must match the sample word for word, indentation included; `insert` throws if it
    // isn't found.
    text.insert(text.find("    private var windowController"), "    private let updater = AppUpdater()\n");
    const std::string showLine = "        windowController = controller\n";
    // The position is searched for in the text as already changed, so the first insertion can't
    // shift it. Adding the length puts the call after the assignment, not before it.
    text.insert(text.find(showLine) + showLine.size(), "        updater.installMenuItem()\n");
    files::writeAtomically(delegate, text);
}

// The check counts the updater as in the app only once the two lines are in its sources: a build that passes
// without them would still stop the first release at its preflight.
TEST(FinishSetup, TheHookupIsDoneOnlyOnceTheTwoLinesArePasted) {
    SheetHost host;
    ScreenHarness h;
    const fs::path container = sampleContainer(h, "Tally");
    SessionFixture f(h, container);
    f.read();
    f.session->setUploadFolderText("https://cdn.example.com/tally/");
    ASSERT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
    const Uuid projectID = f.session->projectID;
    // Setup written with `apply()` owes the hookup, which is what this test needs;
    // `connectedByHand` would leave that item out.
    ASSERT_EQ(h->project(projectID)->pendingSetup,
              (std::vector{Item::keyBackup, Item::updaterHookup, Item::setupCheck}));
    // With the backup still pending, the check's button asks for it first, so it is skipped here
    // to make the check available.
    h.run(h->skipKeyBackup(projectID));

    auto sheet = std::make_unique<FinishSetupController>(h.context(), projectID);
    host.present(*sheet);
    const auto checkIs = [&](SetupCheckState::Kind kind) {
        // One copy serves both questions, so `contains` and `at` see the same state. `contains`
        // has to come first, as `at` throws for a project that has no check yet.
        const auto all = h->setupChecks.get();
        return all.contains(projectID) && all.at(projectID).kind == kind;
    };
    const auto runCheck = [&] {
        settleUntil(h, [&] { return sheet->findChild<QPushButton*>("runCheck") != nullptr; });
        click(shown<QPushButton>(*sheet, "runCheck"));
        // Waiting for `running` matters on the second call: the state is still `finished` from the
        // first check, and the wait below would otherwise accept that old result.
        settleUntil(h, [&] { return checkIs(SetupCheckState::Kind::running); });
        settleUntil(h, [&] {
            return checkIs(SetupCheckState::Kind::finished) && sheet->findChild<QWidget*>("checkItems") != nullptr;
        });
    };

    // The lines not pasted: the built app checks out, yet the hookup is still to do.
    runCheck();
    const auto failing = h->setupChecks.get().at(projectID).result;
    // No `problem` means the check ran to its end. A failed item is a result of the check, not a
    // failure to run it.
    ASSERT_TRUE(failing && !failing->problem);
    EXPECT_EQ(failing->items.back(),
              (SetupChecker::Item{SetupChecker::hookupTitle, false, "Paste the two lines into AppDelegate.swift."}));
    EXPECT_FALSE(failing->allPassed());
    EXPECT_EQ(shown<QLabel>(*sheet, "headline")->text(), "One quick thing and Tally is ready");
    EXPECT_EQ(sheet->page()->hookup, FinishSetupPage::HookupCard::todo);
    EXPECT_TRUE(shown<QWidget>(*sheet, "hookupCard"));
    EXPECT_EQ(shown<QPushButton>(*sheet, "runCheck")->text(), "Check Again");
    // A check that doesn't pass settles nothing: the hookup and the check stay owed, and
    // `lastCheckedAt` stays unset.
    EXPECT_EQ(h->project(projectID)->pendingSetup, (std::vector{Item::updaterHookup, Item::setupCheck}));
    EXPECT_FALSE(h->project(projectID)->lastCheckedAt);
    saveScreenshot(*sheet, "finish-setup-lines-not-pasted");

    // The two lines pasted where the card says: ready.
    pasteUpdaterLines(container);
    runCheck();
    const auto passing = h->setupChecks.get().at(projectID).result;
    ASSERT_TRUE(passing);
    EXPECT_TRUE(passing->allPassed());
    EXPECT_EQ(passing->items.back(),
              (SetupChecker::Item{SetupChecker::hookupTitle, true, "The app starts Sparkle's updater"}));
    // The sheet's page can lag behind the check's result, so it is awaited before the headline is
    // read.
    settleUntil(h, [&] { return sheet->page() && sheet->page()->allPassed; });
    EXPECT_EQ(shown<QLabel>(*sheet, "headline")->text(), "Tally is ready to release");
    EXPECT_EQ(sheet->page()->hookup, FinishSetupPage::HookupCard::done);
    // The check's result is shown before the app's record is stored: the store is awaited, not assumed.
    settleUntil(h, [&] { return h->project(projectID)->pendingSetup.empty(); });
    saveScreenshot(*sheet, "finish-setup-lines-pasted");
}

// A passed check speaks for the project as it was checked. Set Up undone and written again, the project owes the
// check again, and Finish Setup offers it: never "ready" with a Done that leaves the app on "Finish setup".
TEST(FinishSetup, SetUpUndoneAndWrittenAgainOffersTheCheck) {
    SheetHost host;
    ScreenHarness h;
    const fs::path container = sampleContainer(h, "Tally");
    const std::string folder = "https://cdn.example.com/tally/";
    SessionFixture first(h, container);
    first.read();
    first.session->setUploadFolderText(folder);
    ASSERT_TRUE(first.apply()) << first.session->applyError.get().value_or("");
    const Uuid projectID = first.session->projectID;
    h.run(h->skipKeyBackup(projectID));
    pasteUpdaterLines(container);
    h.run(h->runSetupCheck(projectID));
    ASSERT_TRUE(h->setupChecks.get().at(projectID).result->allPassed());
    ASSERT_TRUE(h->project(projectID)->pendingSetup.empty());

    const auto backups = BackupManager(h.store().backupsFolder(projectID)).list();
    // One backup in all: the setup that was written made it, while skipping the key backup,
    // pasting the lines and running the check added none.
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_EQ(backups[0].reason, "Set Up");
    h.run(h->undoBackup(backups[0], projectID));
    // The undo must drop both the result and its log, or the sheet could go on showing a pass for
    // a setup that no longer exists.
    EXPECT_FALSE(h->setupChecks.get().contains(projectID)) << "the undone setup isn't the one that was checked";
    EXPECT_FALSE(h->setupCheckLogs.get().contains(projectID));

    // A check of the project as the undo left it (Set Up by Hand offers one), then Set Up from the home.
    h.run(h->runSetupCheck(projectID));
    // Whether this check passed is left open. What counts is that a result is on record when the
    // setup is written again, so the sheet has an outdated one it could wrongly rely on.
    ASSERT_TRUE(h->setupChecks.get().contains(projectID));
    // Passing `projectID` makes this session work on the existing project, so the earlier result
    // belongs to the same id.
    SessionFixture again(h, container, projectID);
    again.read();
    again.session->setUploadFolderText(folder);
    ASSERT_TRUE(again.apply()) << again.session->applyError.get().value_or("");
    const auto owed = h->project(projectID)->pendingSetup;
    // Looks for the one item rather than comparing the whole list, so other items may be owed as
    // well.
    ASSERT_NE(std::find(owed.begin(), owed.end(), Item::setupCheck), owed.end()) << "the setup written again owes it";

    auto sheet = std::make_unique<FinishSetupController>(h.context(), projectID);
    host.present(*sheet);
    settleUntil(h, [&] { return sheet->page() && sheet->findChild<QPushButton*>("runCheck") != nullptr; });
    EXPECT_FALSE(sheet->page()->allPassed);
    EXPECT_EQ(sheet->findChild<QPushButton*>("done"), nullptr);
    // "Check My Setup" is the wording for a project without a valid check; after a failed one the
    // button says "Check Again". The label thus shows that the outdated result isn't counted.
    EXPECT_EQ(shown<QPushButton>(*sheet, "runCheck")->text(), "Check My Setup");
    EXPECT_TRUE(shown<QPushButton>(*sheet, "runCheck")->isEnabled());
    saveScreenshot(*sheet, "finish-setup-after-set-up-again");
}

TEST(ReviewChanges, ReadOnlyOrAsAConfirmation) {
    SheetHost host;
    SetupPlan plan = SetupPlan::empty(UploadLocation::forFolder(*Url::parse("https://cdn.example.com/")));
    PlannedChange change;
    change.title = "Add the update address";
    change.filePath = "/work/App/App/Info.plist";
    change.before = "<dict>\n</dict>\n";
    // The hunk header fits the text: `-1,2` is the two lines in `before`, and `+1,3` is those two
    // plus the added `x`.
    change.diff = "--- a/App/Info.plist\n+++ b/App/Info.plist\n@@ -1,2 +1,3 @@\n <dict>\n+x\n </dict>\n";
    change.note = "Sparkle reads it when the app starts.";
    plan.changes = {change};

    {
        // Without a confirm label and callback the sheet is read-only: no "apply" button, and
        // Return just closes it. Given the root "/work/App", the path "/work/App/App/Info.plist"
        // is shown as "App/Info.plist".
        ReviewChangesController sheet(plan, fs::path("/work/App"), std::nullopt, nullptr);
        host.present(sheet);
        EXPECT_EQ(named<QLabel>(sheet, "reviewTitle")->text(), "1 change to your project");
        EXPECT_EQ(named<QLabel>(sheet, "changePath")->text(), "App/Info.plist");
        EXPECT_EQ(named<QLabel>(sheet, "changeSymbol")->property("symbol").toString(), "pencil");
        EXPECT_TRUE(named<QLabel>(sheet, "changeNote"));
        EXPECT_EQ(sheet.findChild<QPushButton*>("apply"), nullptr);
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_FALSE(sheet.isVisible());
    }
    for (const bool confirm : {false, true}) {
        int applied = 0;
        // The label and the callback make it a confirmation, and without a root the full path is
        // shown. `applied` is captured by reference, so it must be declared before the sheet to
        // outlive it.
        ReviewChangesController sheet(plan, std::nullopt, std::string("Apply Changes"), [&] { ++applied; });
        host.present(sheet);
        EXPECT_EQ(named<QLabel>(sheet, "changePath")->text(), "/work/App/App/Info.plist");
        if (confirm)
            QTest::keyClick(&sheet, Qt::Key_Return);
        else
            click(named<QPushButton>(sheet, "cancel"));
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(applied, 0); // never before the sheet is gone
        // The callback arrives only through the event loop, so one pass has to run before it can
        // be counted. The cancelled sheet gets the same pass, so a late call would show up there
        // too.
        QCoreApplication::processEvents();
        EXPECT_EQ(applied, confirm ? 1 : 0);
    }
}

TEST(HowTo, StepsDetailsAndCopy) {
    SheetHost host;
    ScreenHarness h;
    Problem problem;
    problem.title = "Renew your certificate in Xcode";
    problem.message = "Your Developer ID certificate expires on Jan 5.";
    problem.howTo = {"Open Xcode's Settings.", "Choose Accounts.", "Click Manage Certificates."};
    problem.details = "Developer ID Application: Jo (ABCDE12345)";
    {
        HowToController sheet(problem, h.workspace);
        host.present(sheet);
        const auto numbers = sheet.findChildren<QLabel*>("stepNumber");
        ASSERT_EQ(numbers.size(), 3);
        // Numbers shown to the reader start at 1, so the label at index 2 reads "3".
        EXPECT_EQ(numbers[2]->text(), "3");
        EXPECT_TRUE(named<QWidget>(sheet, "howToDetails"));
        saveScreenshot(sheet, "how-to");
        click(named<QPushButton>(sheet, "copyDetails"));
        // The whole clipboard is compared, so this also proves that one click copied exactly one
        // text.
        EXPECT_EQ(h.workspace.clipboard, std::vector<std::string>{howToDetailsText(problem)});
        click(named<QPushButton>(sheet, "done"));
        EXPECT_FALSE(sheet.isVisible());
    }
    // The first sheet was destroyed at the end of its scope, so `problem` can be emptied here
    // without changing it under a sheet in use.
    problem.details.clear();
    problem.howTo.clear();
    HowToController sheet(problem, h.workspace);
    host.present(sheet);
    // The two absences differ: the details section isn't built at all, while the copy button
    // exists but is hidden. That is why one is checked for null and the other for visibility.
    EXPECT_EQ(sheet.findChild<QWidget*>("howToDetails"), nullptr);
    EXPECT_FALSE(named<QPushButton>(sheet, "copyDetails")->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.findChildren<QLabel*>("stepNumber").isEmpty());
    saveScreenshot(sheet, "how-to-plain");
}

} // namespace
} // namespace qm::testing

// The "Connect an App" sheet driven as a user would, from a dropped project to a connected app.
#include "SheetFixtures.hpp"

#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Connect/ConnectSheets.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/InstructionsController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ConnectSession::Phase::Kind;

/// What the coordinator does with a dropped project: a session, its sheet, and the first read.
struct OpenedSheet {
    // Presents the sheet before anything is read, so that a test sees it from its first page.
    // Reading is left to read(), which gives a test room to change the sheet or the session first.
    OpenedSheet(SheetHost& host, ScreenHarness& h, const fs::path& container, Uuid projectID = Uuid::random())
        : h(h), session(ConnectSession::make(container, projectID, *h)),
          sheet(std::make_unique<ConnectSheetController>(h.context(), session)) {
        host.present(*sheet);
        settle(h);
    }
    // Starts the read and returns without waiting for it; waitFor or settleUntil has to follow
    // before the result is looked at. Without a scheme, a container with several of them ends in
    // chooseScheme.
    void read(std::optional<std::string> scheme = std::nullopt) { session->start(session->read(std::move(scheme))); }
    void waitFor(Kind kind) {
        settleUntil(h, [&] { return session->phase.get().kind == kind; });
    }

    // The order of these members matters: the sheet is made from the session, so the session comes
    // first, and on the way out the sheet goes before it. The session is shared, so it lives on
    // when a test resets the sheet early.
    ScreenHarness& h;
    std::shared_ptr<ConnectSession> session;
    std::unique_ptr<ConnectSheetController> sheet;
};

// One long run in which each stage builds on the one before: the folder typed here ends up in the
// saved project, and that project's pending items drive the finish sheet. A failure early on can
// therefore bring others after it.
TEST(ConnectSheet, FromDropToConnectedOnASampleProject) {
    SheetHost host;
    ScreenHarness h;
    OpenedSheet o(host, h, sampleContainer(h, "Tally"));
    o.read();
    // Settles instead of waiting for a phase, as the progress page has to be looked at while the
    // read is still under way.
    settle(h);
    EXPECT_EQ(shown<QLabel>(*o.sheet, "progressHeading")->text(), "Reading Tally\u2026");
    saveScreenshot(*o.sheet, "connect-reading");

    o.waitFor(Kind::needsSetup);
    auto* field = shown<QLineEdit>(*o.sheet, "uploadFolder");
    auto* setUp = shown<QPushButton>(*o.sheet, "setUp");
    EXPECT_EQ(shown<QLabel>(*o.sheet, "pageTitle")->text(), "Tally is almost ready");
    EXPECT_EQ(field->placeholderText(), "https://updates.example.com/tally/");
    EXPECT_EQ(setUp->text(), "Set Up Tally");
    EXPECT_FALSE(setUp->isEnabled());
    // The label exists but is hidden. isVisibleTo asks whether it would show along with the sheet,
    // so the answer doesn't depend on the sheet itself being on the screen.
    EXPECT_FALSE(named<QLabel>(*o.sheet, "urlProblem")->isVisibleTo(o.sheet.get()));
    // A plan is there before any folder is typed. Its count is kept to compare with the rows of
    // the review later on, which holds because the folder alters what is written and not how many
    // changes there are.
    const auto changes = o.session->plan.get()->changeCount();
    EXPECT_EQ(shown<QPushButton>(*o.sheet, "reviewChanges")->text().toStdString(),
              "Review the " + std::to_string(changes) + " changes");
    expectWholeLayout(*o.sheet, "connect-setup");

    // A plain-http address: the problem in red, no check mark, no Set Up; the page isn't rebuilt while typing.
    field->setFocus();
    QTest::keyClicks(field, "http://cdn.example.com/tally/");
    settle(h);
    // The same pointer means the same widget. The test goes on using field and setUp from before
    // the typing, and a rebuilt page would leave them dangling.
    EXPECT_EQ(shown<QLineEdit>(*o.sheet, "uploadFolder"), field);
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    auto* problem = named<QLabel>(*o.sheet, "urlProblem");
    EXPECT_TRUE(problem->isVisibleTo(o.sheet.get()));
    EXPECT_EQ(problem->text(), "Sparkle needs an https:// address.");
    EXPECT_FALSE(named<QLabel>(*o.sheet, "feedCheckmark")->isVisibleTo(o.sheet.get()));
    EXPECT_FALSE(setUp->isEnabled());
    saveScreenshot(*o.sheet, "connect-setup-problem");

    field->clear();
    QTest::keyClicks(field, "https://cdn.example.com/tally");
    // The plan is empty while the one for the typed folder is being made, so a value means that
    // planning has caught up with the field.
    settleUntil(h, [&] { return o.session->plan.get().has_value(); });
    EXPECT_FALSE(problem->isVisibleTo(o.sheet.get()));
    EXPECT_TRUE(named<QLabel>(*o.sheet, "feedCheckmark")->isVisibleTo(o.sheet.get()));
    EXPECT_EQ(named<QLabel>(*o.sheet, "feedPreview")->text(), "Your feed will be ");
    // The address was typed without a slash at its end; it is added before appcast.xml, and the
    // saved project's folder has it too.
    EXPECT_EQ(named<QLabel>(*o.sheet, "feedAddress")->text(), "https://cdn.example.com/tally/appcast.xml");
    EXPECT_TRUE(setUp->isEnabled());
    expectWholeLayout(*o.sheet, "connect-setup-folder");

    // The review over the sheet, read-only.
    click(shown<QPushButton>(*o.sheet, "reviewChanges"));
    settle(h);
    auto* review = o.sheet->findChild<ReviewChangesController*>();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->findChildren<QWidget*>(QStringLiteral("change")).size(), static_cast<qsizetype>(changes));
    // Read-only means that there is no button to apply the changes from here; Set Up on the sheet
    // below does that.
    EXPECT_EQ(review->findChild<QPushButton*>(QStringLiteral("apply")), nullptr);
    saveScreenshot(*review, "review-changes");
    click(named<QPushButton>(*review, "done"));
    settle(h);
    // findChild finds hidden children as well, so a null here means that the review is gone and
    // not just closed.
    EXPECT_EQ(o.sheet->findChild<ReviewChangesController*>(), nullptr);

    // Set Up: disabled at once, so a second press runs nothing; the progress page; then the follow-up sheet.
    click(setUp);
    EXPECT_FALSE(setUp->isEnabled());
    click(setUp);
    // Waits for the phase to leave needsSetup and not for applying itself, which may be over
    // before it is looked at. That is why the progress page is checked only if it was caught.
    settleUntil(h, [&] { return o.session->phase.get().kind != Kind::needsSetup; });
    if (o.session->phase.get().kind == Kind::applying) {
        EXPECT_EQ(shown<QLabel>(*o.sheet, "progressHeading")->text(), "Setting up Tally\u2026");
        saveScreenshot(*o.sheet, "connect-applying");
    }
    o.waitFor(Kind::done);
    EXPECT_FALSE(o.sheet->isVisible());
    // A copy of the project as it was saved by the setup. It doesn't follow later changes, so the
    // wait for the backup further down asks the store again.
    const auto project = *h->project(o.session->projectID);
    EXPECT_EQ(project.uploadFolder, "https://cdn.example.com/tally/");
    // One backup and one follow-up sheet are what a single run leaves behind, so the ignored
    // second press is checked here as well.
    EXPECT_EQ(BackupManager(h.store().backupsFolder(project.id)).list().size(), 1u);
    auto* finish = presented<FinishSetupController>(h);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(h.coordinator.sheets.size(), 1u);

    // Finish Setup: the key's backup first, then the check.
    host.present(*finish);
    // The button is there before the search for the paste target has ended, and until then it
    // offers the project. Waiting for another title waits for the search. The page is tested
    // before it is used, as there may be none yet.
    settleUntil(h, [&] {
        return finish->findChild<QWidget*>(QStringLiteral("openPasteTarget")) && finish->page() &&
               finish->page()->openTargetTitle != "Open Project in Xcode";
    });
    EXPECT_EQ(shown<QLabel>(*finish, "headline")->text(), "Two quick things and Tally is ready");
    auto* openTarget = shown<QPushButton>(*finish, "openPasteTarget");
    EXPECT_EQ(openTarget->text(), "Open AppDelegate.swift in Xcode");
    // The kit's rounded bezel at regular size, Save Backup… prominent: their font, height and padding.
    for (const auto& [button, prominent] :
         {std::pair{openTarget, false}, std::pair{shown<QPushButton>(*finish, "saveBackup"), true}}) {
        ASSERT_NE(button, nullptr);
        // A button fresh from the kit serves as the measure, so the test holds no sizes of its
        // own. It gets the same text, in case the text has a part in the size.
        const std::unique_ptr<QPushButton> kitLook(
            kit::pushButton(button->text(), kit::ControlSize::regular, prominent));
        EXPECT_EQ(button->font(), kitLook->font()) << button->text().toStdString();
        EXPECT_EQ(button->minimumSize(), kitLook->minimumSize()) << button->text().toStdString();
        EXPECT_EQ(kit::isProminent(*button), prominent) << button->text().toStdString();
    }
    // The owed backup holds the check back, although the hookup alone wouldn't.
    EXPECT_FALSE(shown<QPushButton>(*finish, "runCheck")->isEnabled());
    saveScreenshot(*finish, "finish-setup-backup");

    const fs::path backup = h.root() / "Tally Update Key Backup.txt";
    // The answer to the save panel has to be queued before the click that opens it.
    h.dialogs.scriptedSavePanels.push_back(backup);
    click(shown<QPushButton>(*finish, "saveBackup"));
    settleUntil(h, [&] { return h->project(project.id)->keyBackup.kind == KeyBackupState::Case::saved; });
    EXPECT_EQ(h.dialogs.savePanels.back().request.proposedName, "Tally Update Key Backup.txt");
    // The file holds the update key, so its owner alone may read and write it. The comparison is
    // exact: a file with 0644 would fail, as group and others could read it.
    EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(shown<QLabel>(*finish, "headline")->text(), "One quick thing and Tally is ready");
    saveScreenshot(*finish, "finish-setup-hookup");

    // The button is looked up again instead of reusing openTarget, since the saved backup changes
    // what the page shows and it may have been built anew.
    click(shown<QPushButton>(*finish, "openPasteTarget"));
    EXPECT_EQ(h.coordinator.calls.back().name, "openInXcode");
    EXPECT_EQ(h.coordinator.calls.back().path,
              fs::path(project.containerPath).parent_path() / "Tally" / "AppDelegate.swift");

    click(shown<QPushButton>(*finish, "runCheck"));
    // contains comes first because at throws while the project has no check yet. finished says
    // just that the check has ended, not that it passed.
    settleUntil(h, [&] {
        return h->setupChecks.get().contains(project.id) &&
               h->setupChecks.get().at(project.id).kind == SetupCheckState::Kind::finished;
    });
    EXPECT_TRUE(finish->page());
    // The backup card, the hookup card and every item of the check are taller than the tests' screen: the sheet
    // scrolls them and keeps its buttons on the screen, squeezing nothing.
    expectWholeLayout(*finish, "finish-setup-checked");
}

// Each block has its own host, harness and sheet, so no saved project or recorded call carries
// over to the next. They are declared in this order so that the sheet and its session go before
// the harness they work with.
TEST(ConnectSheet, EachPhaseHasItsPage) {
    {
        SheetHost host;
        ScreenHarness h;
        OpenedSheet o(host, h, twinsContainer(h));
        // The container has two schemes and none is named, so the session has to ask.
        o.read();
        o.waitFor(Kind::chooseScheme);
        auto* schemes = shown<QComboBox>(*o.sheet, "scheme");
        EXPECT_EQ(schemes->count(), 2);
        saveScreenshot(*o.sheet, "connect-choose-scheme");
        schemes->setCurrentIndex(1);
        click(shown<QPushButton>(*o.sheet, "continue"));
        o.waitFor(Kind::needsSetup);
        // The second entry was picked, so Twins2 shows that the choice reached the read and that
        // it didn't fall back to the first scheme.
        EXPECT_EQ(o.session->inspection.get()->app->scheme, "Twins2");
    }
    {
        SheetHost host;
        ScreenHarness h;
        // Pocket can be opened but builds no macOS app. The card's title is fixed for the failed
        // phase, and the message is the reason found by the read.
        OpenedSheet o(host, h, sampleContainer(h, "Pocket"));
        o.read();
        o.waitFor(Kind::failed);
        auto* card = shown<kit::ProblemCardView>(*o.sheet, "failure");
        EXPECT_EQ(card->problem().title, "Quillmark couldn't read this project");
        EXPECT_EQ(card->problem().message, "This project doesn't build a macOS app.");
        saveScreenshot(*o.sheet, "connect-failed");
        click(shown<QPushButton>(*o.sheet, "close"));
        EXPECT_FALSE(o.sheet->isVisible());
    }
    {
        SheetHost host;
        ScreenHarness h;
        const auto container = twinsContainer(h);
        // The app has to be saved before the read, with the container and bundle identifier that
        // the read will come upon; that is how it is recognised.
        auto existing = h.makeProject("Twins", container);
        existing.bundleIdentifier = "com.example.Twins";
        h.run(h->saveProject(existing));
        OpenedSheet o(host, h, container);
        // Naming the scheme goes past the question of the block with the two schemes above. The
        // other scheme is still free, which is why the page offers to connect it.
        o.read("Twins");
        o.waitFor(Kind::alreadyConnected);
        EXPECT_EQ(shown<QLabel>(*o.sheet, "pageTitle")->text(), "Twins is already in Quillmark");
        auto* other = shown<QPushButton>(*o.sheet, "connectOther");
        EXPECT_EQ(other->accessibleName(), "Connect Twins2");
        saveScreenshot(*o.sheet, "connect-already-connected");
        click(shown<QPushButton>(*o.sheet, "openAppSettings"));
        EXPECT_FALSE(o.sheet->isVisible());
        EXPECT_TRUE(h.coordinator.calls.empty()); // only once the sheet has gone
        // Gives the call put off until after the closing its turn.
        settle(h);
        ASSERT_FALSE(h.coordinator.calls.empty());
        EXPECT_EQ(h.coordinator.calls.back().name, "showAppSettings");
        EXPECT_EQ(h.coordinator.calls.back().tab, AppSettingsTab::build);
        EXPECT_EQ(h.coordinator.calls.back().projectID, existing.id);
    }
    {
        // Made by XcodeGen: set up by hand; the card's button connects without writing the project.
        SheetHost host;
        ScreenHarness h;
        OpenedSheet o(host, h, sampleContainer(h, "Beacon"));
        o.read();
        // The phase is the same as for an app that can be set up automatically; the reason in the
        // inspection is what leads to the other page.
        o.waitFor(Kind::needsSetup);
        auto* card = shown<kit::ProblemCardView>(*o.sheet, "byHand");
        EXPECT_EQ(card->problem().title, "Beacon needs a few steps by hand");
        saveScreenshot(*o.sheet, "connect-by-hand");
        click(card->mainButton());
        o.waitFor(Kind::done);
        // The project is connected but still needs setup, so the instructions follow here and not
        // the finish sheet.
        auto* instructions = presented<InstructionsController>(h);
        ASSERT_NE(instructions, nullptr);
        EXPECT_EQ(h.coordinator.sheets.size(), 1u);
        host.present(*instructions);
        settleUntil(h, [&] { return instructions->isLoaded(); });
        EXPECT_FALSE(instructions->loaded().steps.empty());
        saveScreenshot(*instructions, "set-up-by-hand");
    }
    {
        SheetHost host;
        ScreenHarness h;
        OpenedSheet o(host, h, sampleContainer(h, "Pebble"));
        // Sets the phase by hand, as the sheet follows the session's phase whatever changed it. No
        // read was started, so nothing moves it on before the heading is checked.
        o.session->phase = ConnectSession::Phase::importing();
        settle(h);
        EXPECT_EQ(shown<QLabel>(*o.sheet, "progressHeading")->text(), "Connecting Pebble\u2026");
        saveScreenshot(*o.sheet, "connect-importing");
    }
}

// One press disables both buttons, since either would start work on the same session. A refusal
// has to bring both back, or the user could only cancel.
TEST(ConnectSheet, DoingItMyselfIsPressedOnceAndComesBackAfterARefusal) {
    SheetHost host;
    ScreenHarness h;
    // Another app already uploads to the folder typed below. It has to be saved first, as this
    // clash is what makes the session refuse.
    placedProject(h, "Other", "https://cdn.example.com/tally/");
    OpenedSheet o(host, h, sampleContainer(h, "Tally"));
    o.read();
    o.waitFor(Kind::needsSetup);
    auto* field = shown<QLineEdit>(*o.sheet, "uploadFolder");
    QTest::keyClicks(field, "https://cdn.example.com/tally/");
    settle(h);
    auto* byHand = shown<QPushButton>(*o.sheet, "doItMyself");
    auto* setUp = shown<QPushButton>(*o.sheet, "setUp");
    click(byHand);
    EXPECT_FALSE(byHand->isEnabled());
    EXPECT_FALSE(setUp->isEnabled());
    settleUntil(h, [&] { return o.session->applyError.get().has_value(); });
    EXPECT_TRUE(byHand->isEnabled());
    EXPECT_TRUE(setUp->isEnabled());
    auto* error = named<QLabel>(*o.sheet, "applyError");
    EXPECT_TRUE(error->isVisibleTo(o.sheet.get()));
    EXPECT_NE(error->text().indexOf("Other's feed goes to the same place"), -1);
    // A refused connect must not lead on to a follow-up sheet.
    EXPECT_TRUE(h.coordinator.sheets.empty());
    saveScreenshot(*o.sheet, "connect-setup-error");
}

TEST(ConnectSheet, TheHostingGuidesResultFillsTheFolderAndClosingDropsItsKey) {
    SheetHost host;
    ScreenHarness h;
    OpenedSheet o(host, h, sampleContainer(h, "Tally"));
    // Turns null when the dialog is deleted, which is how the test later sees that the sheet got
    // rid of the guide.
    QPointer<QDialog> guide;
    std::optional<HostingGuideRequest> asked;
    // Stands in for the real guide with an empty dialog and keeps the request. The dialog isn't
    // shown here, so its being visible below is the sheet's doing.
    o.sheet->setHostingGuideFactory([&](QWidget* parent, HostingGuideRequest request) {
        asked = request;
        guide = new QDialog(parent);
        return guide.data();
    });
    o.read();
    o.waitFor(Kind::needsSetup);
    click(named<QPushButton>(*o.sheet, "setUpOnCloudflare"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->appName, "Tally");
    EXPECT_EQ(asked->folderNames, (std::vector<std::string>{"Tally", "com.example.Tally"}));
    EXPECT_TRUE(guide && guide->isVisible());

    // Shared with the claim's callback, which keeps its own hold on the list. An entry is added
    // for each decision about the key: true to keep it, false to drop it.
    auto runs = std::make_shared<std::vector<bool>>();
    auto claim = std::make_shared<CloudflareKeyClaim>("KEY1", h.queue, [runs](bool keep) -> Task<void> {
        runs->push_back(keep);
        co_return;
    });
    // Plays the guide's part of handing over its result. The claim is copied into it, so the
    // test's own claim stays alive to the end.
    asked->onUse(
        R2HostingResult{"https://pub-1.r2.dev/tally/", R2UploadSettings{"a", "tally", "KEY1", true}, "s", claim});
    settle(h);
    EXPECT_FALSE(guide);
    EXPECT_EQ(shown<QLineEdit>(*o.sheet, "uploadFolder")->text(), "https://pub-1.r2.dev/tally/");
    EXPECT_EQ(named<QLabel>(*o.sheet, "feedAddress")->text(), "https://pub-1.r2.dev/tally/appcast.xml");
    // The result fills in the folder and no more; connecting still takes a press of Set Up.
    EXPECT_EQ(o.session->phase.get().kind, Kind::needsSetup);

    click(shown<QPushButton>(*o.sheet, "cancel"));
    settle(h);
    // Exactly one decision, to drop the key. As the test still holds the claim, this comes from
    // closing the sheet and not from the last reference going away.
    EXPECT_EQ(*runs, std::vector<bool>{false});
}

// Unlike OpenedSheet, makeConnectSheet starts the read itself, so waiting for the phase is enough
// here.
TEST(ConnectSheet, TheSheetTheCoordinatorAsksForStartsItsSession) {
    SheetHost host;
    ScreenHarness h;
    const auto container = sampleContainer(h, "Tally");
    auto sheet = makeConnectSheet(h.context(), container, Uuid::random(), std::nullopt, std::nullopt);
    // The factory returns a general sheet; the cast gets at the session behind it.
    auto* connect = dynamic_cast<ConnectSheetController*>(sheet.get());
    ASSERT_NE(connect, nullptr);
    host.present(*sheet);
    settleUntil(h, [&] { return connect->session()->phase.get().kind == Kind::needsSetup; });
    EXPECT_FALSE(shown<QPushButton>(*sheet, "setUpOnCloudflare")->isEnabled()); // no guide in this build

    auto existing = h.makeProject("Tally", container);
    existing.bundleIdentifier = "com.example.Tally";
    h.run(h->saveProject(existing));
    // This sheet is not presented, which shows that the session runs without it being on the
    // screen.
    auto again = makeConnectSheet(h.context(), container, Uuid::random(), std::nullopt, existing);
    auto* shownAgain = dynamic_cast<ConnectSheetController*>(again.get());
    settleUntil(h, [&] { return shownAgain->session()->phase.get().kind == Kind::alreadyConnected; });
    // The identifier is that of the saved app, not the random one passed for a new project.
    EXPECT_EQ(shownAgain->session()->phase.get().project, existing.id);
}

// The work belongs to the session, so it goes on to a finished plan after the sheet is cancelled
// and deleted, and must not touch the sheet on the way.
TEST(ConnectSheet, ClosingWhileWorkRunsLetsItFinish) {
    SheetHost host;
    ScreenHarness h;
    OpenedSheet o(host, h, sampleContainer(h, "Tally"));
    o.read();
    settle(h);
    o.sheet->cancel();
    o.sheet.reset();
    settleUntil(h, [&] { return o.session->phase.get().kind == Kind::needsSetup; });
    EXPECT_TRUE(o.session->plan.get());
}

// While the plan for what was just typed is made, the review link can't open the plan of the folder typed before;
// Set Up stays, as it plans for the folder typed last itself.
TEST(ConnectSheet, TheReviewWaitsForThePlanOfTheTypedFolder) {
    const std::string typed = "https://new.example.com/tally/";
    HeldPlanner held(typed);
    SheetHost host;
    ScreenHarness h;
    OpenedSheet o(host, h, sampleContainer(h, "Tally"));
    // Declared last so that it goes first: the planner is let go before the sheet, session and
    // harness are taken down, even when an ASSERT leaves the test early.
    const ReleasedAtEnd release{held};
    o.read();
    o.waitFor(Kind::needsSetup);
    auto* review = shown<QPushButton>(*o.sheet, "reviewChanges");
    EXPECT_TRUE(review->isEnabled());
    const QString title = review->text();

    // Swapped in after the first plan, which the page needs in order to start with an enabled
    // review link.
    o.session->planner = held.planner(h.queue);
    auto* field = shown<QLineEdit>(*o.sheet, "uploadFolder");
    field->setFocus();
    QTest::keyClicks(field, QString::fromStdString(typed));
    settleUntil(h, [&] { return held.reached(); });
    EXPECT_FALSE(review->isEnabled());
    // The old title stays while the plan is empty. Taken from the missing plan, it would drop to
    // "Review the 0 changes" for a moment.
    EXPECT_EQ(review->text(), title);
    EXPECT_TRUE(shown<QPushButton>(*o.sheet, "setUp")->isEnabled());
    saveScreenshot(*o.sheet, "connect-setup-planning");
    click(review);
    // Called directly as well, since the disabled button stops just the click: the method itself
    // has to refuse while there is no plan.
    o.sheet->reviewChanges();
    settle(h);
    EXPECT_EQ(o.sheet->findChild<ReviewChangesController*>(), nullptr);

    held.release();
    settleUntil(h, [&] { return o.session->plan.get().has_value(); });
    // The plan that opens the link again is the one for the folder typed last, not one left from
    // an earlier text.
    EXPECT_EQ(o.session->plan.get()->location.folder.text(), typed);
    EXPECT_TRUE(review->isEnabled());
    click(review);
    settle(h);
    auto* sheet = o.sheet->findChild<ReviewChangesController*>();
    ASSERT_NE(sheet, nullptr);
    click(named<QPushButton>(*sheet, "done"));
    settle(h);
}

} // namespace
} // namespace qm::testing

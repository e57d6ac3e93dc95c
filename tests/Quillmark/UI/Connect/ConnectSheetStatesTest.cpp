// The GUI-free halves of the connect flow's sheets, as tables.
#include "Quillmark/UI/Connect/ConnectSheetState.hpp"
#include "Quillmark/UI/Connect/FinishSetupState.hpp"
#include "Quillmark/UI/Connect/HowToController.hpp"
#include "Quillmark/UI/Connect/InstructionsState.hpp"
#include "Quillmark/UI/Connect/ReviewChangesState.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using Item = PendingSetupItem;
using Page = FinishSetupPage;

// Covers the pure functions behind the review sheet. The diff's height follows the number of lines
// that aren't blank, at 15 for each plus a fixed 24, and is kept between 84 and 300.
TEST(ReviewChangesState, HeaderPathsAndHeights) {
    EXPECT_EQ(reviewHeader(0), "0 changes to your project");
    EXPECT_EQ(reviewHeader(1), "1 change to your project");
    EXPECT_EQ(reviewHeader(2), "2 changes to your project");

    // What tells an edit from a new file is the text before the change: edited has one and gets
    // the pencil, created leaves it unset and gets the plus badge.
    PlannedChange edited;
    edited.filePath = "/work/App/App/Info.plist";
    edited.before = "old";
    PlannedChange created;
    created.filePath = "/work/App/App/CheckForUpdates.swift";
    EXPECT_EQ(reviewSymbol(edited), "pencil");
    EXPECT_EQ(reviewSymbol(created), "doc.badge.plus");
    // The path is shortened just when the file lies under the given root: /work/App cuts
    // /work/App/App/Info.plist down to App/Info.plist. A root elsewhere, or no root, leaves the
    // full path rather than a chain of ".." steps.
    EXPECT_EQ(reviewShownPath(edited, std::filesystem::path("/work/App")), "App/Info.plist");
    EXPECT_EQ(reviewShownPath(edited, std::filesystem::path("/elsewhere")), "/work/App/App/Info.plist");
    EXPECT_EQ(reviewShownPath(edited, std::nullopt), "/work/App/App/Info.plist");

    const auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " line\n";
        return text;
    };
    // Ten lines give 10 * 15 + 24 = 174 and eighteen give 294. Nineteen would give 309 and are cut
    // to 300; two would give 54 and are raised to 84, the height of four. The last diff has two
    // lines with text among blank ones, and counting the blank ones as well would make it taller
    // than 84.
    const std::vector<std::pair<std::string, double>> heights = {
        {"", 84},         {lines(2), 84},   {lines(4), 84},   {lines(10), 174},
        {lines(18), 294}, {lines(19), 300}, {lines(40), 300}, {"\n\n\n a\n\n b\n", 84},
    };
    for (const auto& [diff, height] : heights)
        EXPECT_EQ(reviewDiffHeight(diff), height) << diff;
}

// coloredDiff cuts the text into one run per line, each with its line feed, and picks the colour
// from how the line starts. The file headers have to be told apart from plain + and - lines, or
// "---" would come out red and "+++" green. Context lines get no colour of their own.
TEST(ReviewChangesState, ColoursTheDiffByLine) {
    const std::string diff = "--- a/App/Info.plist\n+++ b/App/Info.plist\n@@ -1,2 +1,2 @@\n same\n-old\n+new\n";
    const auto runs = coloredDiff(diff);
    const std::vector<std::pair<QString, std::optional<kit::Shade>>> expected = {
        {"--- a/App/Info.plist\n", std::nullopt},
        {"+++ b/App/Info.plist\n", std::nullopt},
        {"@@ -1,2 +1,2 @@\n", kit::Shade{kit::Tone::secondaryLabel}},
        {" same\n", std::nullopt},
        {"-old\n", kit::Shade{kit::Tone::red}},
        {"+new\n", kit::Shade{kit::Tone::green}},
        {"\n", std::nullopt}, // the diff ends in a line feed: one more, empty line
    };
    // A wrong count has to stop the test here: the loop goes by the size of runs and could read
    // past the end of expected.
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].first) << i;
        EXPECT_EQ(runs[i].colour, expected[i].second) << i;
    }
}

// Builds a project that is ready to release and leaves the pending items, the backup's state and
// the lifecycle to the caller. They are stored as given, with nothing bringing them into line, so
// a case that wants an owed backup passes both Item::keyBackup and KeyBackupState::pending().
Project sampleProject(std::vector<Item> pending, KeyBackupState backup, bool swiftUI = true) {
    Project project = Project::make(Uuid::random(), "Tally", "/work/Tally/Tally.xcodeproj", ContainerKind::project,
                                    "Tally", "Release", "Tally", "com.example.Tally", std::nullopt, SigningSetup{},
                                    ArchiveFormat::zip, Readiness::ready(), Timestamp{});
    project.pendingSetup = std::move(pending);
    project.keyBackup = backup;
    project.usesSwiftUILifecycle = swiftUI;
    return project;
}

// Makes the state of a check that has ended. passed decides just the second item, so a failed
// check still has one item that passed. With problem set the items are emptied and the failure
// takes their place, which leaves passed without effect.
SetupCheckState finished(bool passed, bool problem = false) {
    SetupChecker::Result result;
    result.items = {{"Sparkle is inside", true, "2.6"}, {"Update address", passed, "set"}};
    if (problem) {
        result.items.clear();
        Problem failure;
        failure.title = "The check build failed";
        result.problem = failure;
    }
    return SetupCheckState::finished(result);
}

// Each row is one moment of the sheet, given as a project, a check state and a log, with the page
// expected from them. A row makes its own project, so rows can be added or moved without touching
// the others.
TEST(FinishSetupState, PagesFollowTheStepsLeft) {
    const std::vector<Item> all = {Item::keyBackup, Item::updaterHookup, Item::setupCheck};
    struct Case {
        const char* name;
        Project project;
        SetupCheckState check;
        std::vector<std::string> log;
        // One entry per pill, true for a step that is behind the user. The first is true in every
        // row, then come the backup and the hookup where the sheet has them, and the check is
        // last. Four entries mean that both optional steps are there, two that neither is.
        std::vector<bool> steps;
        // The number is the place of the first step not done, and the total is the number of
        // pills. {true, true, false, false} reads "Step 3 of 4", and with nothing left the number
        // stays at the total. A later step can be done before an earlier one: {true, false, true}
        // is still at "Step 2 of 3".
        std::string progress;
        // Counts the cards still to do: two things for backup and hookup, one when the hookup
        // alone is left, and with none the headline asks for the check. A passed check wins over
        // the count, so the headline says ready even while the backup is owed.
        std::string headline;
        Page::BackupCard backup;
        // At most one card is emphasised. An owed backup comes before the hookup, which gets its
        // turn once no backup is owed.
        bool backupEmphasised;
        Page::HookupCard hookup;
        bool hookupEmphasised;
        Page::CheckSection section;
        // "Check My Setup" until a check has been started, "Check Again" while it runs and after
        // it fails, and empty once it has passed.
        std::string button;
        // False in three situations: the backup is still owed, a check is running, or the check
        // has passed. A skipped backup no longer holds the check back.
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"only the check is left",
         sampleProject({Item::setupCheck}, KeyBackupState::notNeeded()),
         SetupCheckState::idle(),
         {},
         {true, false},
         "Step 2 of 2",
         "Check Tally's setup",
         Page::BackupCard::none,
         false,
         Page::HookupCard::none,
         false,
         Page::CheckSection::idle,
         "Check My Setup",
         true},
        {"backup and hookup to do: the backup comes first",
         sampleProject(all, KeyBackupState::pending()),
         SetupCheckState::idle(),
         {},
         {true, false, false, false},
         "Step 2 of 4",
         "Two quick things and Tally is ready",
         Page::BackupCard::pending,
         true,
         Page::HookupCard::todo,
         false,
         Page::CheckSection::idle,
         "Check My Setup",
         false},
        {"backup skipped: its pill is done, the hookup is next",
         sampleProject({Item::updaterHookup, Item::setupCheck}, KeyBackupState::dismissed()),
         SetupCheckState::idle(),
         {},
         {true, true, false, false},
         "Step 3 of 4",
         "One quick thing and Tally is ready",
         Page::BackupCard::none,
         false,
         Page::HookupCard::todo,
         true,
         Page::CheckSection::idle,
         "Check My Setup",
         true},
        {"running without a log",
         sampleProject({Item::setupCheck}, KeyBackupState::notNeeded()),
         SetupCheckState::running(),
         {},
         {true, false},
         "Step 2 of 2",
         "Check Tally's setup",
         Page::BackupCard::none,
         false,
         Page::HookupCard::none,
         false,
         Page::CheckSection::running,
         "Check Again",
         false},
        {"a failed item: check again",
         sampleProject({Item::updaterHookup, Item::setupCheck}, KeyBackupState::notNeeded()),
         finished(false),
         {"a", "b"},
         {true, false, false},
         "Step 2 of 3",
         "One quick thing and Tally is ready",
         Page::BackupCard::none,
         false,
         Page::HookupCard::todo,
         true,
         Page::CheckSection::items,
         "Check Again",
         true},
        {"a problem instead of items",
         sampleProject({Item::setupCheck}, KeyBackupState::notNeeded()),
         finished(true, true),
         {},
         {true, false},
         "Step 2 of 2",
         "Check Tally's setup",
         Page::BackupCard::none,
         false,
         Page::HookupCard::none,
         false,
         Page::CheckSection::problem,
         "Check Again",
         true},
        {"passed while the backup is owed: ready, and the card keeps its buttons",
         sampleProject({Item::keyBackup}, KeyBackupState::pending()),
         finished(true),
         {},
         {true, false, true},
         "Step 2 of 3",
         "Tally is ready to release",
         Page::BackupCard::pending,
         true,
         Page::HookupCard::none,
         false,
         Page::CheckSection::items,
         "",
         false},
        {"all done",
         sampleProject({}, KeyBackupState::saved(Timestamp{})),
         finished(true),
         {},
         {true, true, true, true},
         "Step 4 of 4",
         "Tally is ready to release",
         Page::BackupCard::saved,
         false,
         Page::HookupCard::done,
         false,
         Page::CheckSection::items,
         "",
         false},
    };
    for (const auto& c : cases) {
        // The steps of the sheet are those the project owed when it opened: the backup and the hookup for the
        // cases that went past them.
        const std::string name = c.name;
        FinishSetupSteps steps = FinishSetupSteps::of(c.project);
        // The rows are picked by name, so a row renamed in the table has to be renamed here too.
        // Both expect four pills, although their projects no longer list the backup as pending.
        if (name == "all done" || name.starts_with("backup skipped"))
            steps = {true, true};
        // No paste target is given, as these rows don't look at the words on the hookup card; the
        // next test does.
        const auto page = finishSetupPage(c.project, steps, c.check, c.log, PasteTargetSearch(std::nullopt));
        EXPECT_EQ(page.steps, c.steps) << c.name;
        EXPECT_EQ(page.progressLabel, c.progress) << c.name;
        EXPECT_EQ(page.headline, c.headline) << c.name;
        EXPECT_EQ(page.backup, c.backup) << c.name;
        EXPECT_EQ(page.backupEmphasised, c.backupEmphasised) << c.name;
        EXPECT_EQ(page.hookup, c.hookup) << c.name;
        EXPECT_EQ(page.hookupEmphasised, c.hookupEmphasised) << c.name;
        EXPECT_EQ(page.check, c.section) << c.name;
        EXPECT_EQ(page.checkButtonTitle, c.button) << c.name;
        EXPECT_EQ(page.checkEnabled, c.enabled) << c.name;
        // Worked out from the rule instead of a column: there is a tool tip while an owed backup
        // holds the check back. Of the two rows with an owed backup, the idle one has it and the
        // passed one doesn't.
        EXPECT_EQ(page.checkToolTip.has_value(), c.project.keyBackup == KeyBackupState::pending() && !page.allPassed)
            << c.name;
    }
}

TEST(FinishSetupState, TheCheckLineAndTheHookupCardsWords) {
    auto project = sampleProject({Item::updaterHookup, Item::setupCheck}, KeyBackupState::notNeeded(), false);
    const FinishSetupSteps steps{false, true};
    auto page = finishSetupPage(project, steps, SetupCheckState::running(), {}, PasteTargetSearch(std::nullopt));
    EXPECT_EQ(page.checkText, "Building Tally\u2026");
    // With a log, its newest line takes the place of the general text, so the last of the two
    // entries is expected.
    page = finishSetupPage(project, steps, SetupCheckState::running(), {"Archiving", "Checking Sparkle"},
                           PasteTargetSearch(std::nullopt));
    EXPECT_EQ(page.checkText, "Checking Sparkle");

    // Nothing found (or not yet): the main file in general words and the project.
    for (const auto& search : {PasteTargetSearch(std::nullopt), PasteTargetSearch(std::optional<std::string>())}) {
        page = finishSetupPage(project, steps, SetupCheckState::idle(), {}, search);
        EXPECT_EQ(page.hookupBody, "Quillmark added CheckForUpdates.swift. Paste these two lines into your app's main "
                                   "file.");
        EXPECT_EQ(page.openTargetTitle, "Open Project in Xcode");
    }
    // The search gives a full path, but the text and the button name the file alone.
    page = finishSetupPage(project, steps, SetupCheckState::idle(), {},
                           PasteTargetSearch(std::string("/work/Tally/Tally/AppDelegate.swift")));
    EXPECT_EQ(page.hookupBody, "Quillmark added CheckForUpdates.swift. Paste these two lines into AppDelegate.swift.");
    EXPECT_EQ(page.openTargetTitle, "Open AppDelegate.swift in Xcode");
    // Asserted, not just expected, because the next line indexes the vector.
    ASSERT_EQ(page.snippets.size(), 2u);
    EXPECT_EQ(page.snippets[0].placement, "Inside your app delegate class");
    // The same project with the flag flipped: where the first snippet goes depends on the app's
    // lifecycle.
    project.usesSwiftUILifecycle = true;
    page = finishSetupPage(project, steps, SetupCheckState::idle(), {}, PasteTargetSearch(std::nullopt));
    EXPECT_EQ(page.snippets[0].placement, "Inside your App, above var body");
}

TEST(FinishSetupState, TheRenderKeyChangesOnlyWithWhatThePageShows) {
    auto project = sampleProject({Item::keyBackup, Item::setupCheck}, KeyBackupState::pending());
    const auto key = [&](const Project& p, const SetupCheckState& check, std::size_t lines) {
        return finishSetupRenderKey(p, check, lines, PasteTargetSearch(std::nullopt));
    };
    // The starting point is an owed backup, an idle check, no log and no paste target. The
    // comparisons with it change one part at a time.
    const auto base = key(project, SetupCheckState::idle(), 0);
    // The name is not part of the key, so a rename by itself leaves the key equal.
    auto renamed = project;
    renamed.name = "Tally Pro";
    EXPECT_EQ(key(renamed, SetupCheckState::idle(), 0), base);
    // Skipping the backup shows in two fields, its state and the list of pending items, so the
    // copy changes both.
    auto skipped = project;
    skipped.keyBackup = KeyBackupState::dismissed();
    skipped.pendingSetup = {Item::setupCheck};
    EXPECT_NE(key(skipped, SetupCheckState::idle(), 0), base);
    EXPECT_NE(key(project, SetupCheckState::running(), 0), base);
    // The number of log lines counts because a running check shows its newest one. The key gets
    // just the length of the log, not its text.
    EXPECT_NE(key(project, SetupCheckState::running(), 1), key(project, SetupCheckState::running(), 0));
    // Both states are finished and differ in a single item's passed flag, so the key has to look
    // into the result and not stop at the kind.
    EXPECT_NE(key(project, finished(true), 0), key(project, finished(false), 0));
    EXPECT_NE(finishSetupRenderKey(project, SetupCheckState::idle(), 0, PasteTargetSearch(std::string("/a.swift"))),
              base);
}

// A step's code decides the card's look: none without code, line for a single line and block for
// several. Cards keep the order of the steps and carry their number in the title.
TEST(InstructionsState, CardsFollowTheirCode) {
    const std::vector<SetupInstructions::Step> steps = {
        {"Add the Sparkle package", "In Xcode…", std::nullopt},
        {"Add your update key to the Info.plist", "Key SUPublicEDKey", "Click Create Key below first."},
        {"Add CheckForUpdates.swift", "A new file", "import Sparkle\n\nfinal class AppUpdater {\n}\n"},
    };
    // Without a key the Info.plist card offers to create one; given a key, the same card drops the
    // offer.
    auto cards = instructionCards(steps, std::nullopt);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0],
              (InstructionCard{"1. Add the Sparkle package", "In Xcode…", InstructionCard::Code::none, 0, false}));
    EXPECT_EQ(cards[1].code, InstructionCard::Code::line);
    EXPECT_TRUE(cards[1].createKey);
    EXPECT_EQ(cards[2].code, InstructionCard::Code::block);
    // The blank line after the import isn't counted: 3 * 15 + 24 = 69. That is the measure of the
    // review's diffs, but without their lower limit of 84.
    EXPECT_EQ(cards[2].codeHeight, 69); // three lines that aren't blank
    EXPECT_FALSE(instructionCards(steps, std::string("KEY"))[1].createKey);

    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "line\n";
    // Twenty lines would come to 20 * 15 + 24 = 324, so this is the upper limit, lower than the
    // 300 of the review's diffs.
    EXPECT_EQ(instructionCodeHeight(twenty), 180);
    // The name goes to lower case, its space becomes a hyphen, and the exclamation mark goes
    // without leaving a hyphen at the end.
    EXPECT_EQ(exampleUploadFolder("My App!"), "https://updates.example.com/my-app/");
}

TEST(ConnectSheetState, PagesTitlesAndPreview) {
    using Phase = ConnectSession::Phase;
    ProjectInspection withApp;
    withApp.app = AppTargetInfo{};
    ProjectInspection byHand = withApp;
    byHand.instructionsOnlyReason = "It's made by XcodeGen.";
    // The phase picks the page, and for needsSetup the inspection decides further: no inspection,
    // or one without an app, gives the empty page, a reason for instructions only gives byHand,
    // and an app without such a reason gives setup.
    const std::vector<std::tuple<Phase, std::optional<ProjectInspection>, ConnectPage>> pages = {
        {Phase::reading(), std::nullopt, ConnectPage::progress},
        {Phase::importing(), withApp, ConnectPage::progress},
        {Phase::applying(), withApp, ConnectPage::progress},
        {Phase::chooseScheme({"A", "B"}), std::nullopt, ConnectPage::chooseScheme},
        {Phase::failed("x"), std::nullopt, ConnectPage::failure},
        {Phase::unsupported("x"), withApp, ConnectPage::failure},
        {Phase::alreadyConnected(Uuid::random(), {}), withApp, ConnectPage::alreadyConnected},
        {Phase::needsSetup(), withApp, ConnectPage::setup},
        {Phase::needsSetup(), byHand, ConnectPage::byHand},
        {Phase::needsSetup(), ProjectInspection{}, ConnectPage::empty},
        {Phase::needsSetup(), std::nullopt, ConnectPage::empty},
        {Phase::done(Uuid::random()), withApp, ConnectPage::closed},
    };
    for (const auto& [phase, inspection, page] : pages)
        EXPECT_EQ(connectPageFor(phase, inspection), page) << static_cast<int>(phase.kind);

    // No plan and a plan without changes read the same. resize then adds default-made changes, as
    // the title needs nothing but their number.
    SetupPlan plan = SetupPlan::empty(UploadLocation::forFolder(*Url::parse("https://a.example.com/")));
    EXPECT_EQ(reviewLinkTitle(std::nullopt), "Review the 0 changes");
    EXPECT_EQ(reviewLinkTitle(plan), "Review the 0 changes");
    plan.changes.resize(1);
    EXPECT_EQ(reviewLinkTitle(plan), "Review the 1 change");
    plan.changes.resize(3);
    EXPECT_EQ(reviewLinkTitle(plan), "Review the 3 changes");

    EXPECT_EQ(connectProgressTexts(Phase::Kind::reading, "Tally").heading, "Reading Tally\u2026");
    EXPECT_EQ(connectProgressTexts(Phase::Kind::importing, "Tally").heading, "Connecting Tally\u2026");
    EXPECT_EQ(connectProgressTexts(Phase::Kind::applying, "Tally").heading, "Setting up Tally\u2026");
    EXPECT_EQ(connectFailureProblem(Phase::failed("Gone.")).title, "Quillmark couldn't read this project");
    EXPECT_EQ(connectFailureProblem(Phase::unsupported("No.")).title, "Quillmark can't release this project");
    // The reason opens the message and a fixed sentence follows it, so a reason has to be a full
    // sentence with its own full stop.
    const auto card = byHandProblem("Beacon", "It's made by XcodeGen.");
    EXPECT_EQ(card.message, "It's made by XcodeGen. Quillmark shows you each one and checks the result.");
    EXPECT_EQ(card.mainAction, Problem::Action::showMeHow);

    // With nothing in the list there is no line at all, even when the Xcode version is known.
    // Otherwise the version goes last.
    EXPECT_EQ(alreadyFineText({}, std::string("26.1")), std::nullopt);
    EXPECT_EQ(alreadyFineText({"signing", "Release build"}, std::nullopt), "Already fine: signing, Release build");
    EXPECT_EQ(alreadyFineText({"signing"}, std::string("26.1")), "Already fine: signing, Xcode 26.1");
    EXPECT_EQ(setupSubtitle(SparklePresence::swiftPackage("2.6", std::nullopt, false)),
              "It's a macOS app Quillmark can release. It just needs Sparkle updates set up.");
    EXPECT_EQ(setupSubtitle(SparklePresence::framework("2.3")),
              "Sparkle is in the project. A couple of settings are missing.");
    EXPECT_EQ(otherAppCaption({"Twins2", "Twins2", "com.example.Twins2"}), "Scheme Twins2 \u00b7 com.example.Twins2");
    EXPECT_EQ(folderPlaceholder("Tally"), "https://updates.example.com/tally/");

    // std::get throws if parse gave anything but a location, which fails the test. The address has
    // no slash at its end, yet the feed lands inside tally and doesn't replace it.
    const auto location = UploadLocation::parse("https://cdn.example.com/tally", false);
    EXPECT_EQ(folderPreview(std::get<UploadLocation>(location), std::nullopt),
              (FolderPreview{true, "https://cdn.example.com/tally/appcast.xml", std::nullopt, true}));
    // Neither a location nor a problem, as before anything is typed: no address is shown and
    // nothing is complained about.
    EXPECT_EQ(folderPreview(std::nullopt, std::nullopt), (FolderPreview{false, "", std::nullopt, false}));
    EXPECT_EQ(folderPreview(std::nullopt, std::string("Sparkle needs an https:// address.")),
              (FolderPreview{false, "", "Sparkle needs an https:// address.", false}));
}

// Goes from no project to one that needs setup. Pending items alone lead to the finish sheet; at
// the last step they are still there, so needsSetup is seen to win over them.
TEST(ConnectSheetState, TheFollowUpSheet) {
    auto project = sampleProject({}, KeyBackupState::notNeeded());
    EXPECT_EQ(connectFollowUp(std::nullopt), ConnectFollowUp::none);
    EXPECT_EQ(connectFollowUp(project), ConnectFollowUp::none);
    project.pendingSetup = {Item::setupCheck};
    EXPECT_EQ(connectFollowUp(project), ConnectFollowUp::finishSetup);
    project.readiness = Readiness::needsSetup();
    EXPECT_EQ(connectFollowUp(project), ConnectFollowUp::setUpByHand);
}

// Title and message are a line apart, and a blank line sets off the details. The howTo steps are
// filled in to show that they stay out of the copied text.
TEST(HowTo, CopiesTitleMessageAndDetails) {
    Problem problem;
    problem.title = "Renew your certificate";
    problem.message = "It expires soon.";
    problem.details = "SHA-1 ABC";
    problem.howTo = {"Open Xcode", "Renew"};
    EXPECT_EQ(howToDetailsText(problem), "Renew your certificate\nIt expires soon.\n\nSHA-1 ABC");
}

} // namespace
} // namespace qm::testing

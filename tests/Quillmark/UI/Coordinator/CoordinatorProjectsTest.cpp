// Adding and opening projects: which connect sheet the coordinator asks for, and with what.
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Checks how a project path turns into a connect session. The coordinator gets a sheet factory
// that records each ConnectStart in starts and returns a plain dialog, so a test reads what was
// asked for from starts and what is on show from presentedSheets. Paths arrive through an answered
// Add App panel or straight through openProject, while setUp takes a project already known. An
// unchanged starts means that the path was refused, the panel was cancelled or a sheet already
// open was used again. The fixture doesn't hand its window to the coordinator, so tests that need
// one call setMainWindow first.
class CoordinatorProjectsTest : public ::testing::Test {
protected:
    CoordinatorProjectsTest() {
        SheetFactory sheets;
        // Records the start when the sheet is made, whether or not it is then presented; the last
        // test depends on that difference.
        sheets.connect = [this](const ScreenContext&, const ConnectStart& start) {
            starts.push_back(start);
            auto sheet = std::make_unique<QDialog>();
            sheet->setObjectName(QStringLiteral("connectSheet"));
            return sheet;
        };
        // Built in the constructor body because the factory must be filled in before it is moved
        // into the coordinator.
        coordinator = std::make_unique<Coordinator>(*h, h.dialogs, h.workspace, h.queue, *h.clock, h.scheduler,
                                                    std::move(sheets));
        window.resize(900, 600);
        window.show();
    }

    // Saves a project whose folder really exists, so that other spellings of its path can be
    // resolved to it. The scheme gets a "-Release" ending, which lets a test tell the stored
    // scheme from the bare name.
    Project connected(const std::string& name, Readiness readiness) {
        const fs::path container = h.root() / "apps" / name / (name + ".xcodeproj");
        fs::create_directories(container);
        auto project = h.makeProject(name, container);
        project.readiness = readiness;
        project.scheme = name + "-Release";
        h.run(h->saveProject(project));
        return project;
    }

    // Declared first, so it is built before the coordinator that is made from its parts, and
    // destroyed after it.
    testing::ScreenHarness h;
    std::unique_ptr<Coordinator> coordinator;
    QMainWindow window;
    std::vector<ConnectStart> starts;
};

TEST_F(CoordinatorProjectsTest, AddingAnAppAsksForTheProjectFirst) {
    coordinator->addApp();
    EXPECT_TRUE(h.dialogs.openPanels.empty()) << "no panel without a main window";

    coordinator->setMainWindow(&window);
    coordinator->addApp();
    // A count of 1 after two calls shows again that the call without a window asked for nothing.
    ASSERT_EQ(h.dialogs.openPanels.size(), 1u);
    const auto& request = h.dialogs.openPanels[0].request;
    EXPECT_EQ(request.message, "Choose your app's Xcode project or workspace. Nothing is changed yet.");
    EXPECT_EQ(request.prompt, "Choose");
    EXPECT_EQ(request.packageExtensions, (std::vector<std::string>{"xcodeproj", "xcworkspace"}));
    h.dialogs.answerOpenPanel(0, std::nullopt);
    EXPECT_TRUE(starts.empty()) << "Cancel opens nothing";

    coordinator->addApp();
    const fs::path chosen = h.root() / "New" / "New.xcodeproj";
    h.dialogs.answerOpenPanel(1, chosen);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].container, chosen);
    // A project that isn't connected yet has no stored scheme to pass on.
    EXPECT_EQ(starts[0].scheme, std::nullopt);
    EXPECT_FALSE(starts[0].alreadyConnected);
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    EXPECT_EQ(coordinator->presentedSheets()[0]->objectName(), "connectSheet");
}

TEST_F(CoordinatorProjectsTest, OpeningAConnectedProjectSelectsItAndShowsWhatItNeeds) {
    coordinator->setMainWindow(&window);
    const auto ready = connected("Pebble", Readiness::ready());
    const auto unready = connected("Tally", Readiness::needsSetup());
    // Cleared so that the selection checked below can only come from openProject.
    h->selectedProjectID = std::nullopt;

    // Written another way (a dot folder, a link to its folder): still the connected project.
    const fs::path link = h.root() / "link-to-apps";
    fs::create_directory_symlink(h.root() / "apps", link);
    coordinator->openProject(link / "Pebble" / "." / "Pebble.xcodeproj");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(h->selectedProjectID.get(), ready.id);
    EXPECT_TRUE(starts[0].alreadyConnected);
    EXPECT_EQ(starts[0].alreadyConnected->id, ready.id);
    EXPECT_NE(starts[0].projectID, ready.id) << "a fresh id: the session must not take the connected project over";

    coordinator->openProject(unready.containerURL());
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(h->selectedProjectID.get(), unready.id);
    // A project that still needs setup goes on under its own id and stored scheme, with
    // alreadyConnected left empty. The ready one above got a fresh id and was passed in
    // alreadyConnected instead.
    EXPECT_EQ(starts[1].projectID, unready.id);
    EXPECT_EQ(starts[1].scheme, "Tally-Release");
    EXPECT_FALSE(starts[1].alreadyConnected);
    EXPECT_EQ(coordinator->presentedSheets().size(), 1u) << "one sheet at a time";

    // Nothing exists at this path, yet a session starts for it: the ending is enough here, and the
    // id belongs to neither saved project.
    const fs::path fresh = h.root() / "apps" / "Other.xcodeproj";
    coordinator->openProject(fresh);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NE(starts[2].projectID, ready.id);
    EXPECT_NE(starts[2].projectID, unready.id);
    EXPECT_FALSE(starts[2].alreadyConnected);
}

// The same project handed over twice (a second launch with it, or one launch given it twice) is read by one
// session: the sheet already reading it comes forward.
TEST_F(CoordinatorProjectsTest, OpeningAProjectAgainWhileItsSheetIsOpenBringsThatSheetForward) {
    coordinator->setMainWindow(&window);
    const fs::path slate = h.root() / "apps" / "Slate" / "Slate.xcodeproj";
    fs::create_directories(slate);
    coordinator->openProject(slate);
    // Lets Qt handle the first sheet's pending events, so the second call meets a sheet that is
    // already up.
    QApplication::processEvents();
    // The extra "." makes the text differ from the first path, so the match has to be on the
    // project and not on the spelling.
    coordinator->openProject(h.root() / "apps" / "Slate" / "." / "Slate.xcodeproj");
    EXPECT_EQ(starts.size(), 1u) << "no second session for the same project";
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);

    // Once its sheet has gone (another took its place), opening it reads it afresh.
    coordinator->openProject(h.root() / "apps" / "Other.xcodeproj");
    // Only one sheet is kept at a time, so opening Other takes Slate's sheet away and the next
    // call for Slate must start a third session.
    ASSERT_EQ(starts.size(), 2u);
    coordinator->openProject(slate);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2].container, slate);
    EXPECT_EQ(coordinator->presentedSheets().size(), 1u);
}

// However a path comes in (a panel, a drop, the command line or a hand-over all end here), it is taken as
// connections compare it: a shell's completion adds a "/" after a project. Anything else is refused in words.
TEST_F(CoordinatorProjectsTest, APathIsTakenAsConnectionsTakeItOrRefusedInWords) {
    coordinator->setMainWindow(&window);
    const fs::path slate = h.root() / "apps" / "Slate" / "Slate.xcodeproj";
    const fs::path pebble = h.root() / "apps" / "Pebble" / "Pebble.xcodeproj";
    // The mixed case ending must be accepted like the lowercase one.
    const fs::path workspace = h.root() / "apps" / "Slate" / "Slate.XCWorkspace";
    fs::create_directories(slate);
    fs::create_directories(pebble);
    fs::create_directories(workspace);
    files::writeAtomically(h.root() / "notes.txt", "notes");
    struct Case {
        std::string typed;
        std::optional<fs::path> opens; ///< none: refused
        std::string refusal;
    };
    // The expected paths come from fs::canonical, which needs the folders made above and drops a
    // trailing "/" or "//.", so "Pebble.xcodeproj//." becomes "Pebble.xcodeproj". The last case
    // checks that a folder typed with a trailing "/" is still named "Slate" in the refusal. The
    // accepted paths are three different projects, because a repeat would bring the open sheet
    // forward and leave starts empty.
    const std::vector<Case> cases{
        {slate.string() + "/", fs::canonical(slate), ""},
        {pebble.string() + "//.", fs::canonical(pebble), ""},
        {workspace.string() + "/", fs::canonical(workspace), ""},
        {(h.root() / "notes.txt").string(), std::nullopt, "\u201cnotes.txt\u201d isn't an Xcode project"},
        {(h.root() / "apps" / "Slate").string() + "/", std::nullopt, "\u201cSlate\u201d isn't an Xcode project"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.typed);
        // Starts and alerts are emptied for each case so that their counts stand for this path
        // alone.
        starts.clear();
        h.dialogs.alerts.clear();
        // Through the Add App panel, as the other ways reach openProject.
        coordinator->addApp();
        // The panels are not cleared between cases, so the one just opened is the last in the
        // list.
        h.dialogs.answerOpenPanel(h.dialogs.openPanels.size() - 1, fs::path(c.typed));
        if (c.opens) {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].container, *c.opens);
            EXPECT_TRUE(h.dialogs.alerts.empty());
            continue;
        }
        EXPECT_TRUE(starts.empty());
        ASSERT_EQ(h.dialogs.alerts.size(), 1u);
        EXPECT_EQ(h.dialogs.alerts[0].request.messageText, c.refusal);
        EXPECT_EQ(h.dialogs.alerts[0].request.informativeText,
                  "Quillmark connects an app through its Xcode project (.xcodeproj) or workspace (.xcworkspace).");
        EXPECT_EQ(h.dialogs.alerts[0].window, &window);
    }
}

TEST_F(CoordinatorProjectsTest, WithoutAMainWindowTheSessionIsStillMade) {
    const auto unready = connected("Tally", Readiness::needsSetup());
    coordinator->openProject(h.root() / "New.xcodeproj");
    // Takes the saved project itself instead of a path, and must reach the same factory.
    coordinator->setUp(unready);
    EXPECT_EQ(starts.size(), 2u);
    // Both sheets were made, as the two starts show, but with no window to attach them to neither
    // is presented.
    EXPECT_TRUE(coordinator->presentedSheets().empty());
}

} // namespace
} // namespace qm

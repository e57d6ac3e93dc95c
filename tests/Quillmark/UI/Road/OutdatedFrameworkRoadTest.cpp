// An app that embeds a Sparkle too old for Quillmark, through the real windows: dropped on the welcome screen, it
// is shown as steps by hand (setup never touches an embedded framework), its check names the old version, the
// home screen and the sidebar keep saying it needs setup, and Release leads back to those steps, until the user has
// put the Sparkle package in its place.
#include "Quillmark/UI/Connect/ConnectFixtures.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/InstructionsController.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "RoadTesting.hpp"

#include "Platform/Files/Files.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

const std::string studioReason = "This project embeds Sparkle 2.3.2 as a framework; Quillmark needs 2.4 or later "
                                 "and doesn't replace frameworks you added.";

std::string studioLabel(const QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text().toStdString() : std::string();
}

/// The by-hand page of a connect sheet, once it is the page shown.
QWidget* studioByHandPage(ConnectSheetController* sheet) {
    if (sheet == nullptr)
        return nullptr;
    auto* page = sheet->findChild<QWidget*>(QStringLiteral("byHandPage"));
    return page && page->isVisibleTo(sheet) ? page : nullptr;
}

using OutdatedFrameworkRoadTest = RoadFixture<>;

TEST_F(OutdatedFrameworkRoadTest, AnEmbeddedSparkleTooOldIsLeftToTheUserAndNeverReleased) {
    MainWindow& window = *s.delegate->mainWindow();
    ContentView& content = window.content();
    ASSERT_EQ(content.currentRoute(), ContentRoute::welcome());

    // Studio: a workspace whose app embeds Sparkle 2.3.2; its address, key (on this machine) and updater are in place.
    const fs::path folder = s.copySampleProject("Studio");
    editFile(folder / "Studio" / "Studio" / "Info.plist", "pQzMvW3nR8sYk2TfB6cL0aJdH5xUe9oG1iNqVtZrEw4=",
             s.env().keyStore->createKey("com.example.Studio"));
    const auto original = files::read(folder / "Studio" / "Studio.xcodeproj" / "project.pbxproj");
    ASSERT_TRUE(dropOnWelcome(s, folder));

    // The connect sheet offers no Set Up that would pretend to update Sparkle: only the steps by hand.
    auto* connect = road.sheet<ConnectSheetController>();
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(road.settleUntil([&] { return studioByHandPage(connect) != nullptr; }));
    QWidget* page = studioByHandPage(connect);
    EXPECT_EQ(studioLabel(*page, "problemTitle"), "Studio needs a few steps by hand");
    EXPECT_EQ(studioLabel(*page, "problemMessage"), studioReason + " Quillmark shows you each one and checks the result.");
    EXPECT_EQ(connect->findChild<QPushButton*>(QStringLiteral("setUp")), nullptr);
    EXPECT_EQ(connect->findChild<QLineEdit*>(QStringLiteral("uploadFolder")), nullptr);
    road.picture(*connect, "studio-by-hand");

    // Show Me How connects it without writing anything and lists the one step left: Sparkle as a package.
    auto* showMeHow = road.shownIn<QPushButton>(*page, "mainAction");
    ASSERT_NE(showMeHow, nullptr);
    EXPECT_EQ(showMeHow->text(), QStringLiteral("Show Me How"));
    road.press(showMeHow);
    ASSERT_TRUE(road.settleUntil([&] {
        auto* sheet = road.sheet<InstructionsController>();
        return sheet && sheet->findChild<QWidget*>(QStringLiteral("stepCard"));
    }));
    auto* instructions = road.sheet<InstructionsController>();
    std::vector<std::string> headings;
    for (auto* heading : instructions->findChildren<QLabel*>(QStringLiteral("stepHeading")))
        headings.push_back(heading->text().toStdString());
    EXPECT_EQ(headings, std::vector<std::string>{"1. Add the Sparkle package"});
    const auto projects = s.app().projects.get();
    ASSERT_EQ(projects.size(), 1u);
    const Uuid projectID = projects.front().id;
    EXPECT_EQ(projects.front().readiness, Readiness::needsSetup());
    EXPECT_EQ(projects.front().uploadFolder, "https://updates.example.com/studio/");
    EXPECT_EQ(files::read(folder / "Studio" / "Studio.xcodeproj" / "project.pbxproj"), original);
    road.picture(*instructions, "studio-steps-by-hand");

    // Checking before the step is done: the built app still carries 2.3.2, and the app stays in need of setup.
    road.press(road.shownIn<QPushButton>(*instructions, "checkSetup"));
    ASSERT_TRUE(road.settleUntil([&] {
        const auto checks = s.app().setupChecks.get();
        return road.sheet<FinishSetupController>() && checks.contains(projectID) &&
               checks.at(projectID).kind == SetupCheckState::Kind::finished;
    }));
    const auto check = s.app().setupChecks.get().at(projectID);
    ASSERT_TRUE(check.result);
    ASSERT_FALSE(check.result->items.empty());
    EXPECT_EQ(check.result->items.front().title, "Sparkle is inside the app");
    EXPECT_FALSE(check.result->items.front().passed);
    EXPECT_EQ(check.result->items.front().detail, "Sparkle 2.3.2");
    for (std::size_t i = 1; i < check.result->items.size(); ++i)
        EXPECT_TRUE(check.result->items[i].passed) << check.result->items[i].title;
    EXPECT_EQ(s.app().project(projectID)->readiness, Readiness::needsSetup());
    auto* finish = road.sheet<FinishSetupController>();
    road.settle();
    road.picture(*finish, "studio-check-names-the-old-sparkle");
    road.press(road.shownIn<QPushButton>(*finish, "finishLater"));
    road.settle();

    // Home and sidebar keep saying what is missing.
    ASSERT_TRUE(road.settleUntil([&] {
        return content.currentScreen() && content.currentScreen()->findChild<QWidget*>(QStringLiteral("readinessCard"));
    }));
    auto* card = content.currentScreen()->findChild<QWidget*>(QStringLiteral("readinessCard"));
    EXPECT_EQ(studioLabel(*card, "problemTitle"), "Studio needs Sparkle setup");
    EXPECT_EQ(studioLabel(*card, "problemMessage"),
              "Sparkle 2.3.2 is older than 2.4. Set Up shows the steps left, then Quillmark checks the setup once.");
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("releaseNextButton")), nullptr);
    auto* badge = window.findChild<QLabel*>(QStringLiteral("sidebarRowBadgeText"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("Set up"));
    road.picture(window, "studio-home-needs-setup");

    // Release… doesn't open the release sheet: it leads back to the steps by hand, with the reason.
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return studioByHandPage(road.sheet<ConnectSheetController>()) != nullptr; }));
    EXPECT_EQ(road.sheet<ReleaseSheetController>(), nullptr);
    connect = road.sheet<ConnectSheetController>();
    EXPECT_EQ(studioLabel(*studioByHandPage(connect), "problemMessage"),
              studioReason + " Quillmark shows you each one and checks the result.");
    road.picture(*connect, "studio-release-refused");
    EXPECT_TRUE(s.app().jobs.get().empty());
    road.press(road.shownIn<QPushButton>(*connect, "cancel"));
    road.settle();

    // The user does the step in Xcode: the Sparkle package in, the old framework out.
    const fs::path pbxproj = folder / "Studio" / "Studio.xcodeproj" / "project.pbxproj";
    const PBXProj read = PBXProj::parse(files::read(pbxproj));
    PBXProjEditor editor(read.text());
    SetupPlanner::sparklePackageText(editor, read, read.rootObjectID(), *read.target("Studio"));
    files::writeAtomically(pbxproj, editor.text());
    editFile(pbxproj, "\t\t\t\t7F3C2D8E5A1B4C6D9E0F1A2B /* Sparkle.framework in Embed Frameworks */,\n", "");
    fs::remove_all(folder / "Studio" / "Frameworks" / "Sparkle.framework");
    fs::create_directories(s.root() / "served" / "studio");
    files::writeAtomically(s.root() / "served" / "studio" / "appcast.xml", feedText({}));
    serveHost(s, "updates.example.com", s.root() / "served");

    // Set Up on the home card reads it again: now it is ready, and Release opens the release sheet.
    ASSERT_TRUE(road.settleUntil([&] {
        return content.currentScreen() && content.currentScreen()->findChild<QWidget*>(QStringLiteral("readinessCard"));
    }));
    road.press(road.shownIn<QPushButton>(*content.currentScreen()->findChild<QWidget*>(QStringLiteral("readinessCard")),
                                         "mainAction"));
    ASSERT_TRUE(road.settleUntil([&] { return s.app().project(projectID)->readiness.isReady(); }));
    EXPECT_EQ(s.app().project(projectID)->sparkleVersion, "2.10.0");
    setUpNotaryKeyDirectly(s);
    road.settle();
    EXPECT_EQ(s.app().readinessProblem(*s.app().project(projectID)), std::nullopt);
    road.picture(window, "studio-ready-after-the-package");
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }));
    road.picture(*road.sheet<ReleaseSheetController>(), "studio-release-sheet");
}

} // namespace
} // namespace qm::testing

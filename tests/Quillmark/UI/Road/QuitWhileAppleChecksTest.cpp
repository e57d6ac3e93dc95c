// Quillmark quits while Apple checks a release and is started again: the progress screen comes back on its own and
// the release goes on to the upload screen.
#include "Quillmark/UI/Connect/ConnectFixtures.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "RoadTesting.hpp"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

std::string headlineOf(ContentView& content) {
    auto* screen = content.currentScreen();
    if (!screen || screen->objectName() != QStringLiteral("progressScreen"))
        return {};
    auto* title = screen->findChild<QLabel*>(QStringLiteral("titleLabel"));
    return title ? title->text().toStdString() : std::string();
}

using QuitWhileAppleChecksTest = RoadFixture<>;

TEST_F(QuitWhileAppleChecksTest, TheProgressScreenComesBackAndTheReleaseFinishes) {
    // A sample that is ready as it is, dropped on the welcome screen: connected at once.
    ASSERT_TRUE(connectReadyPebble(s, road));
    const Uuid projectID = s.app().projects.get().front().id;

    // Released from the release sheet; followed until Apple is checking it.
    road.picture(*s.delegate->mainWindow(), "restart-connected");
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }));
    auto* sheet = road.sheet<ReleaseSheetController>();
    road.shownIn<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("Faster counting."));
    const std::string version = road.shownIn<QLabel>(*sheet, "summaryVersion")->text().toStdString();
    road.press(road.shownIn<QPushButton>(*sheet, "releaseButton"));
    const std::string checking = "Apple is checking Pebble " + version;
    // Each stop is continued once, as a user presses a button once.
    std::vector<QPointer<QPushButton>> pressed;
    ASSERT_TRUE(road.settleUntil([&] {
        for (auto* button : s.delegate->mainWindow()->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Continue Release") &&
                std::find(pressed.begin(), pressed.end(), button) == pressed.end()) {
                pressed.emplace_back(button);
                road.press(button);
                return false;
            }
        return headlineOf(s.delegate->mainWindow()->content()) == checking;
    })) << headlineOf(s.delegate->mainWindow()->content());
    road.picture(*s.delegate->mainWindow(), "restart-apple-checking");

    // Quit (nothing asks: waiting for Apple is safe to quit) and start again on the same data.
    s.delegate->requestQuit();
    EXPECT_TRUE(s.dialogs.alerts.empty());
    s.restart();
    s.startUp();
    s.load();
    ASSERT_TRUE(road.settleUntil([&] { return !headlineOf(s.delegate->mainWindow()->content()).empty(); }));
    EXPECT_EQ(s.app().selectedProjectID.get(), projectID);
    road.picture(*s.delegate->mainWindow(), "restart-progress-back");
    ASSERT_TRUE(road.settleUntil([&] {
        auto* upload = s.delegate->mainWindow()->findChild<QPushButton*>(QStringLiteral("uploadFilesButton"));
        return upload && upload->isVisible();
    })) << headlineOf(s.delegate->mainWindow()->content());
    EXPECT_EQ(headlineOf(s.delegate->mainWindow()->content()), "Pebble " + version + " is ready to upload");
    road.picture(*s.delegate->mainWindow(), "restart-ready-to-upload");
}

} // namespace
} // namespace qm::testing

// The Settings window as the app opens it: "Settings…" in the app menu, through the coordinator, built by the
// shell's factory; the Signing & Notarization pane's button opens the notary key sheet on it.
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "SettingsUI/SettingsRow.hpp"
#include "ShellHarness.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

TEST(SettingsWiringTest, TheMenuItemOpensTheWindowAndItsPaneOpensTheKeySheet) {
    ShellHarness s;
    s.startUp();
    s.load();
    QAction* item = s.delegate->menu()->action(MenuCommand::settings);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    item->trigger();
    s.queue.runUntilIdle();
    auto* window = dynamic_cast<SettingsWindowController*>(s.delegate->coordinator()->settingsWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view().selection(), SettingsPane::general);
    window->view().setSelection(SettingsPane::apple);

    // Closed and opened again from the menu: the same window at the pane it showed.
    window->close();
    item->trigger();
    EXPECT_EQ(s.delegate->coordinator()->settingsWindow(), window);
    EXPECT_EQ(window->view().selection(), SettingsPane::apple);

    window->activateWindow();
    QApplication::setActiveWindow(window);
    auto* button = window->findChild<QPushButton*>(QStringLiteral("notaryKeyButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* sheet = window->findChild<QDialog*>(QStringLiteral("notaryKeySheet"));
    ASSERT_NE(sheet, nullptr) << "on the Settings window, which is the active one";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    testing::saveScreenshot(*sheet, "settings-window-notary-key-sheet");
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

// About ▸ "Check for updates automatically", quit, start again: still on, and the last check's date kept.
TEST(SettingsWiringTest, TheOwnUpdatersSettingsOutliveARestart) {
    ShellHarness::Setup setup;
    // Nothing answers there: the last check is recent, so nothing is fetched.
    setup.settings.updateFeed = "http://127.0.0.1:9/appcast.xml";
    ShellHarness s(std::move(setup));
    const Timestamp lastCheck = time::toTimestamp(s.clock->now()) - std::chrono::hours(2);
    s.preferences().setLastUpdateCheck(lastCheck);
    s.startUp();
    s.load();
    s.delegate->run(MenuCommand::settings);
    auto* window = dynamic_cast<SettingsWindowController*>(s.delegate->coordinator()->settingsWindow());
    ASSERT_NE(window, nullptr);
    window->view().setSelection(SettingsPane::about);
    auto* checks = window->findChild<SettingsToggleRow*>(QStringLiteral("automaticChecksRow"));
    ASSERT_NE(checks, nullptr);
    ASSERT_TRUE(checks->toggle()->isEnabled()) << "this build has a feed";
    EXPECT_FALSE(checks->isOn());
    QTest::mouseClick(checks->toggle(), Qt::LeftButton);
    s.queue.runUntilIdle();
    EXPECT_TRUE(s.delegate->updatePreferences()->automaticallyChecks.get());

    s.restart();
    s.startUp();
    s.load();
    EXPECT_TRUE(s.delegate->updater()->automaticallyChecksForUpdates());
    EXPECT_EQ(s.delegate->updatePreferences()->lastCheck.get(), lastCheck);
}

// Started a day after the last check with automatic checks on: once start-up has loaded, a check runs, and the new
// version it finds is told.
TEST(SettingsWiringTest, AStartADayAfterTheLastCheckChecks) {
    fakes::LoopbackWebServer server([](const fakes::LoopbackWebServer::Request&) {
        return fakes::LoopbackWebServer::Response{
            200,
            R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)"
            R"(<channel><item><title>Quillmark 99.0</title><sparkle:version>9999</sparkle:version>)"
            R"(<sparkle:shortVersionString>99.0</sparkle:shortVersionString></item></channel></rss>)",
            {}};
    });
    ShellHarness::Setup setup;
    setup.settings.updateFeed = "http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml";
    setup.realHosts = true; // the own feed is read from the web
    ShellHarness s(std::move(setup));
    s.preferences().setAutomaticallyChecksForUpdates(true);
    s.preferences().setLastUpdateCheck(time::toTimestamp(s.clock->now()) - std::chrono::hours(25));
    s.startUp();
    s.load();
    ASSERT_TRUE(s.queue.runUntil([&] { return !s.dialogs.alerts.empty(); }));
    EXPECT_EQ(s.dialogs.alerts.front().request.messageText, "Quillmark 99.0 is available");
    EXPECT_EQ(server.requests().size(), 1u);
}

// One notary key sheet in the whole app: with it open on the Settings window, "Set Up" from the main window (the
// welcome screen's pill, a problem card) brings that sheet forward instead of opening a second one.
TEST(SettingsWiringTest, TheKeySheetOpensOnceInTheWholeApp) {
    ShellHarness s;
    s.startUp();
    s.load();
    Coordinator& coordinator = *s.delegate->coordinator();
    const auto keySheets = [] {
        std::vector<QWidget*> open;
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QStringLiteral("notaryKeySheet") && widget->isVisible())
                open.push_back(widget);
        return open;
    };
    s.delegate->run(MenuCommand::settings);
    QWidget* settings = coordinator.settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->activateWindow();
    QApplication::setActiveWindow(settings);
    coordinator.showNotaryKeySheet();
    ASSERT_EQ(keySheets().size(), 1u);
    QWidget* sheet = keySheets().front();
    EXPECT_EQ(sheet->parentWidget(), settings);

    // The main window in front: its "Set Up" asks again.
    s.delegate->showMainWindow();
    QApplication::setActiveWindow(s.delegate->mainWindow());
    coordinator.showNotaryKeySheet();
    coordinator.showNotaryKeySheet();
    EXPECT_EQ(keySheets(), std::vector<QWidget*>{sheet}) << "the open sheet, and only it";
    EXPECT_TRUE(coordinator.presentedSheets().empty()) << "nothing opened on the main window";

    // Once it has closed, the next "Set Up" opens one on the main window.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(keySheets().empty());
    coordinator.showNotaryKeySheet();
    ASSERT_EQ(keySheets().size(), 1u);
    EXPECT_EQ(keySheets().front()->parentWidget(), s.delegate->mainWindow());
}

} // namespace
} // namespace qm

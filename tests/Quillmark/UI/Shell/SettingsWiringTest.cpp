// The Settings window as the app opens it: "Settings…" in the app menu, through the coordinator, built by the
// shell's factory; the Signing & Notarization pane's button opens the notary key sheet on it.
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "ShellHarness.hpp"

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

} // namespace
} // namespace qm

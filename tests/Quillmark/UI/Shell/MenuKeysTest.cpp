// The menu bar's keys pressed in each window of the app: the main window, the Settings window in front of it (or
// alone, with the main window closed) and a sheet that blocks the main window.
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "ShellHarness.hpp"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

/// Presses a key in `window` as the user does with that window in front.
void press(QWidget& window, Qt::Key key) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, key, Qt::ControlModifier);
    QApplication::processEvents();
}

class MenuKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.startUp();
        s.load();
        const auto project = s.addProject("Notes");
        s.app().selectedProjectID = project.id;
        s.queue.runUntilIdle();
    }

    QWidget& openSettings() {
        s.delegate->coordinator()->showSettings(std::nullopt);
        s.queue.runUntilIdle();
        QWidget* settings = s.delegate->coordinator()->settingsWindow();
        EXPECT_NE(settings, nullptr);
        return *settings;
    }

    ShellHarness s;
};

TEST_F(MenuKeysTest, TheSettingsWindowInFrontTakesCloseShowMainWindowAndQuit) {
    QWidget& settings = openSettings();
    ASSERT_TRUE(settings.isVisible());
    press(settings, Qt::Key_W);
    EXPECT_FALSE(settings.isVisible()) << "Ctrl+W closes the window in front, the Settings window too";

    MainWindow& main = *s.delegate->mainWindow();
    main.close();
    openSettings();
    ASSERT_FALSE(main.isVisible());
    press(settings, Qt::Key_0);
    EXPECT_TRUE(main.isVisible()) << "Ctrl+0 from the Settings window brings back the main window";

    main.close();
    press(settings, Qt::Key_Q);
    EXPECT_EQ(s.quits, 1) << "Ctrl+Q from the Settings window, the main window closed";
}

TEST_F(MenuKeysTest, ASheetOverTheMainWindowTakesTheMenusKeys) {
    s.delegate->coordinator()->showHistory(*s.app().selectedProjectID.get());
    s.queue.runUntilIdle();
    const auto sheets = s.delegate->coordinator()->presentedSheets();
    ASSERT_EQ(sheets.size(), 1u);
    QDialog& sheet = *sheets.front();
    ASSERT_TRUE(sheet.isVisible());

    press(sheet, Qt::Key_Comma);
    QWidget* settings = s.delegate->coordinator()->settingsWindow();
    ASSERT_NE(settings, nullptr) << "Ctrl+, from a sheet opens Settings";
    EXPECT_TRUE(settings->isVisible());
    settings->close();

    press(sheet, Qt::Key_Q);
    EXPECT_EQ(s.quits, 1) << "Ctrl+Q while a sheet is up";
}

} // namespace
} // namespace qm

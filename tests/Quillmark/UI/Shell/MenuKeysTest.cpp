// The menu bar's keys pressed in each window of the app: the main window, the Settings window in front of it (or
// alone, with the main window closed) and a sheet that blocks the main window; and the menus opened by keys.
#include "MenuByKeys.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "ShellHarness.hpp"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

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

// A command without a key of its own, from wherever the keyboard is in the main window: Alt+H opens Help, the
// arrows choose "Welcome to Quillmark", Return shows the tour.
TEST_F(MenuKeysTest, AltAndAMenusLetterLeadToACommandWithoutAKey) {
    MainWindow& main = *s.delegate->mainWindow();
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->window(), &main);

    // No control of the screen takes a menu's letter for itself.
    for (QAction* title : main.menuBar()->actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(title->text());
        ASSERT_FALSE(letter.isEmpty()) << title->menu()->objectName().toStdString();
        testing::typeKey(letter[0].key(), letter[0].keyboardModifiers());
        EXPECT_EQ(testing::openMenu(), title->menu()) << letter.toString().toStdString();
        testing::closeMenus();
    }

    testing::typeKey(Qt::Key_H, Qt::AltModifier);
    QMenu* help = testing::openMenu();
    ASSERT_NE(help, nullptr) << "Alt+H opens nothing";
    EXPECT_EQ(help->objectName(), QStringLiteral("menu.Help"));
    for (int i = 0; i < 4 && help->activeAction() != s.delegate->menu()->action(MenuCommand::welcomeTour); ++i)
        testing::typeKey(Qt::Key_Down);
    testing::typeKey(Qt::Key_Return);
    s.queue.runUntilIdle();
    EXPECT_TRUE(s.app().showsWelcomeTour.get());

    // F10 opens the first menu, Escape closes it and leaves the keyboard where it was.
    QWidget* focused = QApplication::focusWidget();
    testing::typeKey(Qt::Key_F10);
    ASSERT_NE(testing::openMenu(), nullptr) << "F10 opens nothing";
    EXPECT_EQ(testing::openMenu()->objectName(), QStringLiteral("menu.Quillmark"));
    testing::closeMenus();
    EXPECT_EQ(testing::openMenu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

} // namespace
} // namespace qm

// The menu commands that lead to the coordinator, run from the menu bar of the started app by keys alone.
#include "MenuByKeys.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "ShellHarness.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

TEST(MenuCommandsTest, EachCommandOpensItsFirstDialog) {
    struct Row {
        MenuCommand command;
        std::string alert;     ///< the headline of the alert it shows, if any
        std::string panel;     ///< the message of the open panel it shows, if any
        QString sheet;         ///< the object name of the sheet it opens, if any
        bool settings = false; ///< whether it shows the Settings window
    };
    const std::vector<Row> rows{
        {MenuCommand::settings, "", "", "", true},
        {MenuCommand::addApp, "", "Choose your app's Xcode project or workspace. Nothing is changed yet.", ""},
        {MenuCommand::importHistory, "", "Choose a Quillmark History file exported on another Mac.", ""},
        {MenuCommand::exportHistory, "Export Quillmark's history to move it to another Mac?", "", ""},
        {MenuCommand::sendFeedback, "Send feedback about Quillmark?", "", ""},
        {MenuCommand::exportDiagnostics, "Export diagnostics to send with a report?", "", ""},
        {MenuCommand::history, "", "", "historySheet"},
        {MenuCommand::appSettings, "", "", "appSettings"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.command));
        ShellHarness::Setup setup;
        setup.settings.supportAddress = "help@example.com";
        ShellHarness s(setup);
        s.startUp();
        s.load();
        const auto project = s.addProject("Notes");
        s.app().selectedProjectID = project.id;
        s.queue.runUntilIdle();

        QAction* item = s.delegate->menu()->action(row.command);
        ASSERT_TRUE(item->isEnabled());
        MainWindow& window = *s.delegate->mainWindow();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(testing::runByKeys(*window.menuBar(), *item)) << item->text().toStdString();
        s.queue.runUntilIdle();

        EXPECT_EQ(s.dialogs.alertTitles(),
                  row.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.alert});
        ASSERT_EQ(s.dialogs.openPanels.size(), row.panel.empty() ? 0u : 1u);
        if (!row.panel.empty()) {
            EXPECT_EQ(s.dialogs.openPanels[0].request.message, row.panel);
        }
        const auto sheets = s.delegate->coordinator()->presentedSheets();
        ASSERT_EQ(sheets.size(), row.sheet.isEmpty() ? 0u : 1u);
        if (!row.sheet.isEmpty()) {
            EXPECT_EQ(sheets[0]->objectName(), row.sheet);
        }
        QWidget* settings = s.delegate->coordinator()->settingsWindow();
        EXPECT_EQ(settings != nullptr && settings->isVisible(), row.settings);
        if (row.command == MenuCommand::sendFeedback) {
            EXPECT_NE(s.dialogs.alerts[0].request.informativeText.find("help@example.com"), std::string::npos);
        }
        // What a command started in the background (App Settings reads the updater's version) ends first.
        EXPECT_TRUE(s.queue.runUntil([] { return backgroundWorkInFlight() == 0; }));
        s.queue.runUntilIdle();
    }
}

} // namespace
} // namespace qm

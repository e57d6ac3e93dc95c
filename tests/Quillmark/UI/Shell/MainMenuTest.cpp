// The menu bar's titles, keys and validation.
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "ShellHarness.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

TEST(MainMenuTest, TitlesAndKeysMenuByMenu) {
    struct Row {
        std::string menu, title, key;
    };
    // ⌘ is Ctrl, ⌥ Alt, ⇧ Shift and ⌃ Meta.
    const std::vector<Row> expected{
        {"Quillmark", "About Quillmark", ""},
        {"Quillmark", "Settings…", "Ctrl+,"},
        {"Quillmark", "Hide Quillmark", "Ctrl+H"},
        {"Quillmark", "Quit Quillmark", "Ctrl+Q"},
        {"File", "Add App…", "Ctrl+O"},
        {"File", "Import History…", ""},
        {"File", "Export History…", ""},
        {"File", "Close", "Ctrl+W"},
        {"Edit", "Undo", "Ctrl+Z"},
        {"Edit", "Redo", "Ctrl+Shift+Z"},
        {"Edit", "Cut", "Ctrl+X"},
        {"Edit", "Copy", "Ctrl+C"},
        {"Edit", "Paste", "Ctrl+V"},
        {"Edit", "Select All", "Ctrl+A"},
        {"Release", "Release…", "Ctrl+R"},
        {"Release", "Check with Apple Now", ""},
        {"Release", "Stop Waiting for Apple", ""},
        {"Release", "History", "Ctrl+Y"},
        {"Release", "App Settings…", "Ctrl+Alt+,"},
        {"View", "Show Sidebar", "Ctrl+Meta+S"},
        {"View", "Enter Full Screen", "Ctrl+Meta+F"},
        {"Window", "Minimize", "Ctrl+M"},
        {"Window", "Zoom", ""},
        {"Window", "Quillmark", "Ctrl+0"},
        {"Window", "Bring All to Front", ""},
        {"Help", "Quillmark Help", "Ctrl+?"},
        {"Help", "Welcome to Quillmark", ""},
        {"Help", "Send Feedback…", ""},
        {"Help", "Export Diagnostics…", ""},
    };
    MainMenu menu([](MenuCommand) {}, {});
    std::vector<Row> built;
    for (const auto& spec : mainMenuTable()) {
        QMenu* qmenu = menu.menu(spec.title);
        ASSERT_NE(qmenu, nullptr) << spec.title;
        for (QAction* action : qmenu->actions())
            if (!action->isSeparator())
                built.push_back({spec.title, action->text().toStdString(),
                                 action->shortcut().toString(QKeySequence::PortableText).toStdString()});
    }
    ASSERT_EQ(built.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(built[i].menu, expected[i].menu) << i;
        EXPECT_EQ(built[i].title, expected[i].title) << i;
        EXPECT_EQ(QKeySequence(QString::fromStdString(built[i].key), QKeySequence::PortableText),
                  QKeySequence(QString::fromStdString(expected[i].key), QKeySequence::PortableText))
            << expected[i].title << ": " << built[i].key;
    }
    // Separators where the design has them: the app menu reads About, —, Settings, —, Hide, —, Quit.
    const auto appItems = menu.menu("Quillmark")->actions();
    ASSERT_EQ(appItems.size(), 7);
    EXPECT_TRUE(appItems[1]->isSeparator());
    EXPECT_TRUE(appItems[3]->isSeparator());
    EXPECT_TRUE(appItems[5]->isSeparator());
}

TEST(MainMenuTest, ValidationTable) {
    using C = MenuCommand;
    MenuState none;
    MenuState loaded;
    loaded.hasModel = true;
    loaded.isLoaded = true;
    MenuState selected = loaded;
    selected.selection = MenuState::Selection{"Notes", "1.4", false, false};
    MenuState busy = selected;
    busy.selection->hasActiveJob = true;
    MenuState waiting = busy;
    waiting.selection->waitsForApple = true;
    MenuState touring = selected;
    touring.showsWelcomeTour = true;
    MenuState loading;
    loading.hasModel = true;
    MenuState reading = selected;
    reading.selection->suggestedVersion = std::nullopt;

    struct Case {
        const char* name;
        MenuCommand command;
        MenuState state;
        MenuItemState expected;
    };
    const Case cases[] = {
        {"no model: the delegate's items are off", C::addApp, none, {false, std::nullopt}},
        {"no model: Quit still works", C::quit, none, {true, std::nullopt}},
        {"no model: editing still works", C::copy, none, {true, std::nullopt}},
        {"no model: window commands still work", C::minimize, none, {true, std::nullopt}},
        {"no selection", C::release, loaded, {false, std::nullopt}},
        {"a selection", C::release, selected, {true, "Release Notes 1.4…"}},
        {"an active job", C::release, busy, {false, "Release Notes 1.4…"}},
        {"a history still being read", C::release, reading, {false, "Release Notes…"}},
        {"history without selection", C::history, loaded, {false, std::nullopt}},
        {"history with selection", C::history, selected, {true, std::nullopt}},
        {"app settings with selection", C::appSettings, selected, {true, std::nullopt}},
        {"check with Apple while working", C::checkWithAppleNow, busy, {false, std::nullopt}},
        {"check with Apple while waiting", C::checkWithAppleNow, waiting, {true, std::nullopt}},
        {"stop waiting while waiting", C::stopWaiting, waiting, {true, std::nullopt}},
        {"tour while loading", C::welcomeTour, loading, {false, std::nullopt}},
        {"tour while touring", C::welcomeTour, touring, {false, std::nullopt}},
        {"tour when loaded", C::welcomeTour, loaded, {true, std::nullopt}},
        {"add app when loaded", C::addApp, loaded, {true, std::nullopt}},
        {"help without a page", C::help, loaded, {false, std::nullopt}},
        {"updates without a feed", C::checkForUpdates, loaded, {false, std::nullopt}},
        {"sidebar hidden", C::toggleSidebar, loaded, {true, "Show Sidebar"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate(c.command, c.state), c.expected) << c.name;
    MenuState shown = loaded;
    shown.sidebarShown = true;
    shown.fullScreen = true;
    EXPECT_EQ(validate(C::toggleSidebar, shown).title, "Hide Sidebar");
    EXPECT_EQ(validate(C::toggleFullScreen, shown).title, "Exit Full Screen");
}

TEST(MainMenuTest, ItemsFollowTheModelWithTheirMenusClosed) {
    ShellHarness s;
    s.startUp();
    MainMenu& menu = *s.delegate->menu();
    QAction* release = menu.action(MenuCommand::release);
    QAction* tour = menu.action(MenuCommand::welcomeTour);
    EXPECT_FALSE(release->isEnabled());
    EXPECT_FALSE(tour->isEnabled()) << "off while the model loads";
    s.load();
    EXPECT_TRUE(tour->isEnabled());

    const auto project = s.addProject("Notes");
    s.app().selectedProjectID = project.id;
    s.queue.runUntilIdle();
    EXPECT_TRUE(release->isEnabled());
    EXPECT_EQ(release->text(), QStringLiteral("Release Notes 1.0…"));
    EXPECT_TRUE(menu.action(MenuCommand::history)->isEnabled());

    ReleaseJob job;
    job.id = Uuid::random();
    job.projectID = project.id;
    job.version = "1.0";
    job.stage = JobStage::waitingForApple;
    s.app().jobs.mutate([&](auto& all) { all[job.id] = job; });
    s.queue.runUntilIdle();
    EXPECT_FALSE(release->isEnabled());
    EXPECT_EQ(release->text(), QStringLiteral("Release Notes 1.0…"));
    EXPECT_TRUE(menu.action(MenuCommand::checkWithAppleNow)->isEnabled());

    s.app().selectedProjectID = std::nullopt;
    s.queue.runUntilIdle();
    EXPECT_FALSE(release->isEnabled());
    EXPECT_EQ(release->text(), QStringLiteral("Release Notes 1.0…")) << "keeps the title it last had";
    EXPECT_FALSE(menu.action(MenuCommand::history)->isEnabled());

    // The tour command shows the tour, and the item goes off while it shows.
    release->trigger(); // off: nothing happens
    tour->trigger();
    s.queue.runUntilIdle();
    EXPECT_TRUE(s.app().showsWelcomeTour.get());
    EXPECT_FALSE(tour->isEnabled());
}

} // namespace
} // namespace qm

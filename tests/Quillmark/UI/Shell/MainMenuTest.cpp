// The menu bar's titles, keys, validation and the way to it from the keyboard.
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "MenuByKeys.hpp"
#include "ShellHarness.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

// Flattens the built menus into rows and compares them with the expected list by position, so an
// item that moved fails as surely as one with a wrong title or key.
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
    // The updater's item is not in the expected rows because insertCheckForUpdates isn't called
    // here. The command handler does nothing, as no item is triggered.
    MainMenu menu([](MenuCommand) {}, {});
    std::vector<Row> built;
    for (const auto& spec : mainMenuTable()) {
        QMenu* qmenu = menu.menu(spec.title);
        // Stops the test on a menu that isn't found, since its actions are read through this
        // pointer next.
        ASSERT_NE(qmenu, nullptr) << spec.title;
        for (QAction* action : qmenu->actions())
            if (!action->isSeparator())
                built.push_back({spec.title, action->text().toStdString(),
                                 action->shortcut().toString(QKeySequence::PortableText).toStdString()});
    }
    // The sizes must agree before the loop below, which indexes built by the length of expected
    // and would read past the end of a shorter list.
    ASSERT_EQ(built.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(built[i].menu, expected[i].menu) << i;
        EXPECT_EQ(built[i].title, expected[i].title) << i;
        // Parsed sequences are compared rather than strings, because toString may write the
        // modifiers in another order than the table, such as Meta+Ctrl+S for Ctrl+Meta+S. An item
        // without a key gives an empty sequence on both sides.
        EXPECT_EQ(QKeySequence(QString::fromStdString(built[i].key), QKeySequence::PortableText),
                  QKeySequence(QString::fromStdString(expected[i].key), QKeySequence::PortableText))
            << expected[i].title << ": " << built[i].key;
    }
    // Separators where the design has them: the app menu reads About, —, Settings, —, Hide, —, Quit.
    const auto appItems = menu.menu("Quillmark")->actions();
    // Four items and three separators make seven; the fixed indexes below rely on it.
    ASSERT_EQ(appItems.size(), 7);
    EXPECT_TRUE(appItems[1]->isSeparator());
    EXPECT_TRUE(appItems[3]->isSeparator());
    EXPECT_TRUE(appItems[5]->isSeparator());
}

/// The bar in a window of its own, every item on (an app selected that waits for Apple, updates and help set up),
/// with the keyboard in a text field, where a person is most often when they reach for the menus.
class MainMenuKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The updater's item has to exist before the state is applied, or it would miss being
        // turned on with the others.
        menu.insertCheckForUpdates();
        MenuState everything;
        everything.hasModel = true;
        everything.isLoaded = true;
        // The two flags are hasActiveJob and waitsForApple. An active job would turn Release… off,
        // so the app waits here without one, which lets Release… and Check with Apple Now be on
        // together.
        everything.selection = MenuState::Selection{"Notes", "1.4", false, true};
        everything.canCheckForUpdates = true;
        everything.hasHelpPage = true;
        menu.apply(everything);
        window.setMenuBar(menu.takeBar());
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only inside the active window, so the window is made
        // active before the field asks for it. The hasFocus checks depend on this.
        QApplication::setActiveWindow(&window);
        field->setFocus();
    }
    // Runs after a failed ASSERT too, so a menu left open by a test that ended early can't catch
    // the keys of the next one.
    void TearDown() override { testing::closeMenus(); }

    // Declared before the menu, whose handler writes into it, so it is made first and destroyed
    // last.
    std::vector<MenuCommand> ran;
    MainMenu menu{[this](MenuCommand command) { ran.push_back(command); }, {}};
    QMainWindow window;
    // Needs no delete: setCentralWidget hands it to the window, which destroys it.
    QLineEdit* field = new QLineEdit;
};

// Walks the bar as built, not the table, and has the keys run each item. The count at the end ties
// the walk back to the table, so an item missing from the bar can't go unnoticed.
TEST_F(MainMenuKeysTest, EveryCommandIsReachedAndRunByKeysAlone) {
    QMenuBar& bar = *window.menuBar();
    int items = 0;
    for (QAction* title : bar.actions())
        for (QAction* item : title->menu()->actions()) {
            if (item->isSeparator())
                continue;
            ++items;
            // Emptied for each item, so that a size of one below means this item ran its command
            // once and nothing else ran.
            ran.clear();
            ASSERT_TRUE(testing::runByKeys(bar, *item)) << item->text().toStdString() << ": the keys don't reach it";
            ASSERT_EQ(ran.size(), 1u) << item->text().toStdString();
            // Looks up the action that belongs to the command that ran. If the keys landed on a
            // neighbouring item, this is a different pointer.
            EXPECT_EQ(menu.action(ran[0]), item) << item->text().toStdString() << " ran another command";
            EXPECT_TRUE(field->hasFocus()) << "the keyboard goes back where it was";
        }
    // Every command of the table, and the updater's, was among them.
    std::size_t commands = 1;
    // The count starts at one for the updater's item, which SetUp inserts and the table doesn't
    // hold. Table entries without a command are left out, as the loop above leaves out separators.
    for (const auto& spec : mainMenuTable())
        commands += static_cast<std::size_t>(
            std::count_if(spec.items.begin(), spec.items.end(), [](const MenuItemSpec& i) { return i.command; }));
    EXPECT_EQ(static_cast<std::size_t>(items), commands);
}

TEST_F(MainMenuKeysTest, AltAndEachTitlesOwnLetterOpenItsMenu) {
    QSet<QKeySequence> letters;
    for (QAction* title : window.menuBar()->actions()) {
        const std::string name = title->menu()->objectName().toStdString();
        // Qt reads the letter after the ampersand: "&File" gives Alt+F, and a title without an
        // ampersand gives an empty sequence.
        const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
        ASSERT_FALSE(mnemonic.isEmpty()) << name << " has no letter";
        EXPECT_FALSE(letters.contains(mnemonic)) << name << " shares its letter with a menu before it";
        letters.insert(mnemonic);
        // The menu's object name holds the plain title from its sixth character on, so "&File"
        // without its ampersand must equal that rest, "File". The removal works on a copy and
        // leaves the action's text alone.
        EXPECT_EQ(QString(title->text()).remove(QLatin1Char('&')), title->menu()->objectName().mid(5))
            << "the title reads as written";

        testing::typeKey(mnemonic[0].key(), mnemonic[0].keyboardModifiers());
        EXPECT_EQ(testing::openMenu(), title->menu()) << name;
        ASSERT_NE(title->menu()->activeAction(), nullptr) << name << " opens without an item chosen";
        // Closed before the next letter is typed, since an open menu would receive that key
        // instead of the bar.
        testing::closeMenus();
    }
    EXPECT_EQ(mainMenuTable().size(), static_cast<std::size_t>(letters.size()));
}

TEST(MainMenuTest, EachMenusLetterIsItsFirstOneNoMenuBeforeItTook) {
    // File takes F at 0. Format finds F taken and uses o at 1. For fox, f counts as the same
    // letter as F and o is gone, leaving x at 2. F&F has no free letter, and the ampersand doesn't
    // count as one, so it gets none. Help takes H at 0.
    const std::vector<MenuSpec> menus{{"File", {}}, {"Format", {}}, {"fox", {}}, {"F&F", {}}, {"Help", {}}};
    EXPECT_EQ(menuMnemonics(menus), (std::vector<std::optional<std::size_t>>{0, 1, 2, std::nullopt, 0}));
    const auto table = menuMnemonics(mainMenuTable());
    std::string letters;
    // A menu without a letter adds a dash, which keeps the other letters in their places and shows
    // in the failure which menu lacks one.
    for (std::size_t i = 0; i < table.size(); ++i)
        letters += table[i] ? mainMenuTable()[i].title[*table[i]] : '-';
    EXPECT_EQ(letters, "QFERVWH");
}

TEST(MainMenuTest, ValidationTable) {
    using C = MenuCommand;
    // Most states copy an earlier one and change one thing, so a case that differs from its
    // neighbour points at the field that decides it: selected adds an app to loaded, busy an
    // active job, and waiting the wait for Apple.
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
    // Without a suggested version the title drops the number, "Release Notes…" in place of
    // "Release Notes 1.4…", and the item is off although an app is selected.
    reading.selection->suggestedVersion = std::nullopt;

    struct Case {
        const char* name;
        MenuCommand command;
        MenuState state;
        // A title of nullopt means that validation offers none. The item then keeps the text it
        // has, as ItemsFollowTheModelWithTheirMenusClosed shows once the selection is cleared.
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
    // Covers the other wording of the two toggles: the same commands, now with the sidebar shown
    // and the window in full screen.
    MenuState shown = loaded;
    shown.sidebarShown = true;
    shown.fullScreen = true;
    EXPECT_EQ(validate(C::toggleSidebar, shown).title, "Hide Sidebar");
    EXPECT_EQ(validate(C::toggleFullScreen, shown).title, "Exit Full Screen");
}

// No menu is opened here, so the items must change because the model did, not because a menu is
// about to show. Their shortcuts depend on that, as a disabled action ignores its key.
TEST(MainMenuTest, ItemsFollowTheModelWithTheirMenusClosed) {
    ShellHarness s;
    s.startUp();
    MainMenu& menu = *s.delegate->menu();
    // The same two actions are held to the end, so the checks also show that updates change the
    // items in place.
    QAction* release = menu.action(MenuCommand::release);
    QAction* tour = menu.action(MenuCommand::welcomeTour);
    EXPECT_FALSE(release->isEnabled());
    EXPECT_FALSE(tour->isEnabled()) << "off while the model loads";
    s.load();
    EXPECT_TRUE(tour->isEnabled());

    const auto project = s.addProject("Notes");
    s.app().selectedProjectID = project.id;
    // The queue is run after each direct change to the model and before the items are read, so
    // that updates waiting in it have been carried out.
    s.queue.runUntilIdle();
    EXPECT_TRUE(release->isEnabled());
    EXPECT_EQ(release->text(), QStringLiteral("Release Notes 1.0…"));
    EXPECT_TRUE(menu.action(MenuCommand::history)->isEnabled());

    ReleaseJob job;
    job.id = Uuid::random();
    job.projectID = project.id;
    job.version = "1.0";
    job.stage = JobStage::waitingForApple;
    // One job in this stage has two effects: it counts as active, which turns Release… off, and as
    // waiting for Apple, which turns Check with Apple Now on.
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
    // Goes the whole way round: the item's command sets showsWelcomeTour in the model, and that
    // change, once the queue has run, turns the same item off.
    tour->trigger();
    s.queue.runUntilIdle();
    EXPECT_TRUE(s.app().showsWelcomeTour.get());
    EXPECT_FALSE(tour->isEnabled());
}

} // namespace
} // namespace qm

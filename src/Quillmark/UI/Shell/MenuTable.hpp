#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Every command of the menu bar.
enum class MenuCommand {
    about,
    checkForUpdates,
    settings,
    hide,
    quit,
    addApp,
    importHistory,
    exportHistory,
    close,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    release,
    checkWithAppleNow,
    stopWaiting,
    history,
    appSettings,
    toggleSidebar,
    toggleFullScreen,
    minimize,
    zoom,
    showMainWindow,
    bringAllToFront,
    help,
    welcomeTour,
    sendFeedback,
    exportDiagnostics,
};

/// One item of a menu; an item without a command is a separator.
struct MenuItemSpec {
    std::string title;
    std::optional<MenuCommand> command;
    /// The key, in Qt's portable form ("Ctrl+Shift+Z"): ⌘ is Ctrl, ⌥ Alt, ⇧ Shift and ⌃ Meta. Empty for none.
    std::string shortcut;
    bool operator==(const MenuItemSpec&) const = default;
};

struct MenuSpec {
    std::string title;
    std::vector<MenuItemSpec> items;
    bool operator==(const MenuSpec&) const = default;
};

/// The menu bar, menu by menu, item by item. "Check for Updates…" is not in it: the updater adds it after
/// "About Quillmark". The app menu's Services, Hide Others and Show All have no counterpart on Linux desktops and
/// are left out.
const std::vector<MenuSpec>& mainMenuTable();

/// Where each menu's title has its mnemonic, the letter that opens the menu with Alt: the first letter of the title
/// that no menu before it took, so every menu of the bar has a letter of its own; none when all of its letters are
/// taken. A byte offset into the title (the letters are plain ASCII).
std::vector<std::optional<std::size_t>> menuMnemonics(const std::vector<MenuSpec>& menus);

/// What validation reads of the app.
struct MenuState {
    bool hasModel = false;
    bool isLoaded = false;
    bool showsWelcomeTour = false;
    /// The selected project, when the model has it.
    struct Selection {
        std::string name;
        /// None while its history is still being read: the version it would suggest isn't known yet.
        std::optional<std::string> suggestedVersion;
        bool hasActiveJob = false;
        bool waitsForApple = false; ///< its latest active job is in the stage waiting for Apple
    };
    std::optional<Selection> selection;
    bool canCheckForUpdates = false;
    bool hasHelpPage = false;
    bool sidebarShown = false; ///< the View menu then offers to hide it
    bool fullScreen = false;
};

struct MenuItemState {
    bool enabled = true;
    /// A new title; none keeps the item's title.
    std::optional<std::string> title;
    bool operator==(const MenuItemState&) const = default;
};

/// Whether the app's own delegate serves the command (so it is off until start-up has made the model).
bool isServedByDelegate(MenuCommand command);
/// Whether an item is enabled now, and the titles that change: the Release item's, and the sidebar and full
/// screen toggles' ("Hide Sidebar", "Exit Full Screen").
MenuItemState validate(MenuCommand command, const MenuState& state);

} // namespace qm

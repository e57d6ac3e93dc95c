/*
 * Holds the menu bar as plain data and works out from a snapshot of the app how each item looks
 * now. The table gives the fixed titles and shortcuts, and validation lays a state over them:
 * enabled or not, and a new title where the wording changes. Validation reads nothing but its two
 * arguments, so a caller has to fill in a fresh MenuState whenever the app has changed. The split
 * between commands the delegate serves and the rest decides which items wait for the model.
 */
#include "Quillmark/UI/Shell/MenuTable.hpp"

#include "Platform/Text/Sentence.hpp"

#include <cctype>
#include <set>

namespace qm {

namespace {

MenuItemSpec item(std::string title, MenuCommand command, std::string shortcut = {}) {
    return MenuItemSpec{std::move(title), command, std::move(shortcut)};
}

// The missing command is what marks a separator; the empty title alone doesn't.
MenuItemSpec separator() {
    return MenuItemSpec{};
}

} // namespace

const std::vector<MenuSpec>& mainMenuTable() {
    using C = MenuCommand;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The titles of the sidebar, full screen and release items are only starting wordings,
    // which validate() replaces when the state calls for it.
    static const std::vector<MenuSpec> table{
        {"Quillmark",
         {item("About Quillmark", C::about), separator(), item("Settings…", C::settings, "Ctrl+,"), separator(),
          item("Hide Quillmark", C::hide, "Ctrl+H"), separator(), item("Quit Quillmark", C::quit, "Ctrl+Q")}},
        {"File",
         {item("Add App…", C::addApp, "Ctrl+O"), separator(), item("Import History…", C::importHistory),
          item("Export History…", C::exportHistory), separator(), item("Close", C::close, "Ctrl+W")}},
        {"Edit",
         {item("Undo", C::undo, "Ctrl+Z"), item("Redo", C::redo, "Ctrl+Shift+Z"), separator(),
          item("Cut", C::cut, "Ctrl+X"), item("Copy", C::copy, "Ctrl+C"), item("Paste", C::paste, "Ctrl+V"),
          item("Select All", C::selectAll, "Ctrl+A")}},
        {"Release",
         {item("Release…", C::release, "Ctrl+R"), item("Check with Apple Now", C::checkWithAppleNow),
          item("Stop Waiting for Apple", C::stopWaiting), separator(), item("History", C::history, "Ctrl+Y"),
          item("App Settings…", C::appSettings, "Ctrl+Alt+,")}},
        {"View",
         {item("Show Sidebar", C::toggleSidebar, "Ctrl+Meta+S"), separator(),
          item("Enter Full Screen", C::toggleFullScreen, "Ctrl+Meta+F")}},
        {"Window",
         {item("Minimize", C::minimize, "Ctrl+M"), item("Zoom", C::zoom), separator(),
          item("Quillmark", C::showMainWindow, "Ctrl+0"), separator(), item("Bring All to Front", C::bringAllToFront)}},
        {"Help",
         {item("Quillmark Help", C::help, "Ctrl+?"), item("Welcome to Quillmark", C::welcomeTour), separator(),
          item("Send Feedback…", C::sendFeedback), item("Export Diagnostics…", C::exportDiagnostics)}},
    };
    return table;
}

// Goes through the menus in order, so an earlier menu wins a letter. After "Edit" and "Run" have
// taken e and r, "Release" finds both its R and its first e taken and gets the l, offset 2.
std::vector<std::optional<std::size_t>> menuMnemonics(const std::vector<MenuSpec>& menus) {
    std::set<char> taken;
    std::vector<std::optional<std::size_t>> mnemonics;
    for (const auto& menu : menus) {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < menu.title.size() && !at; ++i) {
            const auto c = static_cast<unsigned char>(menu.title[i]);
            // The ASCII test comes first, so bytes of a multi-byte UTF-8 character are passed
            // over. The insert comes last because it also claims the letter: it succeeds only for
            // a letter no one holds, in either case.
            if (c < 0x80 && std::isalpha(c) != 0 && taken.insert(static_cast<char>(std::tolower(c))).second)
                at = i;
        }
        // Pushed even when no letter was free, so that the result keeps one entry per menu, at the
        // same index.
        mnemonics.push_back(at);
    }
    return mnemonics;
}

bool isServedByDelegate(MenuCommand command) {
    using C = MenuCommand;
    switch (command) {
    case C::settings:
    case C::addApp:
    case C::importHistory:
    case C::exportHistory:
    case C::release:
    case C::checkWithAppleNow:
    case C::stopWaiting:
    case C::history:
    case C::appSettings:
    case C::showMainWindow:
    case C::help:
    case C::welcomeTour:
    case C::sendFeedback:
    case C::exportDiagnostics:
        return true;
    // A command added to the enum but not listed above lands here without a warning, and
    // validate() then leaves it enabled even before there is a model.
    default:
        return false;
    }
}

MenuItemState validate(MenuCommand command, const MenuState& state) {
    using C = MenuCommand;
    // These three are answered before the model is looked at, so they work the same during
    // start-up.
    if (command == C::checkForUpdates)
        return {state.canCheckForUpdates, std::nullopt};
    if (command == C::toggleSidebar)
        return {true, state.sidebarShown ? "Hide Sidebar" : "Show Sidebar"};
    if (command == C::toggleFullScreen)
        return {true, state.fullScreen ? "Exit Full Screen" : "Enter Full Screen"};
    if (!isServedByDelegate(command))
        return {};
    // Everything below may count on a model. Titles stay as they are in the table until then.
    if (!state.hasModel)
        return {false, std::nullopt};
    switch (command) {
    case C::release:
        if (!state.selection)
            return {false, std::nullopt};
        // The item names the project already but stays off until there is a version to offer.
        if (!state.selection->suggestedVersion)
            return {false, text::sentence("Release {}…", state.selection->name)};
        // An active job turns the item off, yet the title still names the version.
        return {!state.selection->hasActiveJob,
                text::sentence("Release {} {}…", state.selection->name, *state.selection->suggestedVersion)};
    case C::history:
    case C::appSettings:
        return {state.selection.has_value(), std::nullopt};
    case C::checkWithAppleNow:
    case C::stopWaiting:
        return {state.selection && state.selection->waitsForApple, std::nullopt};
    case C::welcomeTour:
        return {state.isLoaded && !state.showsWelcomeTour, std::nullopt};
    case C::help:
        return {state.hasHelpPage, std::nullopt};
    // The other delegate commands, such as Settings and Add App, need nothing beyond the model.
    default:
        return {};
    }
}

} // namespace qm

#pragma once

#include "Quillmark/UI/Shell/MenuTable.hpp"

#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QMenu;

namespace qm {

/// The menu bar built from the table: one QAction per item (object name "menu.<title>"), with its key, calling
/// `run` with its command. Every menu's title has a letter of its own that opens it with Alt, and F10 opens the
/// first menu, so the keyboard reaches every item. Validation is applied from outside (when a menu opens and on every
/// model change), so a key obeys the state even with its menu closed.
///
/// The keys work in every window of the app, not only the one holding the bar: each window that shows (the
/// Settings window, a sheet, an alert, a panel) gets the keyed items as its own actions. A bar's actions would
/// otherwise answer only in the bar's window, and not at all while a window-modal sheet blocks it.
class MainMenu final : public QObject {
    Q_OBJECT

public:
    /// `aboutToOpen` runs before a menu shows, so its items are validated then.
    MainMenu(std::function<void(MenuCommand)> run, std::function<void()> aboutToOpen);
    ~MainMenu() override;

    /// The bar; a window that takes it with setMenuBar() owns it from then on.
    QMenuBar* bar() const { return bar_.data(); }
    /// Hands the bar over: the caller (a window) owns it from now on.
    QMenuBar* takeBar();
    QAction* action(MenuCommand command) const;
    QMenu* menu(const std::string& title) const;

    /// Enables, disables and retitles every item by the state.
    void apply(const MenuState& state);
    /// Adds the updater's "Check for Updates…" right after "About Quillmark" (at the top when that is missing).
    QAction* insertCheckForUpdates();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const MenuItemSpec& spec);
    void openFirstMenu();
    /// Gives a window that is about to show the items that have a key.
    void lendKeys(QWidget& window) const;
    /// Makes `window`, which a key reached while no window is active, the active one, so the lent keys work there.
    static void takeKeysWithoutActiveWindow(QWidget& window);

    QPointer<QMenuBar> bar_;
    bool ownsBar_ = true;
    std::function<void(MenuCommand)> run_;
    std::map<MenuCommand, QAction*> actions_;
    std::map<std::string, QMenu*> menus_;
};

} // namespace qm

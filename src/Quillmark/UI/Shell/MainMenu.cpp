#include "Quillmark/UI/Shell/MainMenu.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace qm {

namespace {

/// A menu's title as the bar shows it: "&" doubled, and the mnemonic's "&" before the letter at `mnemonic`.
QString barTitle(const std::string& title, std::optional<std::size_t> mnemonic) {
    if (!mnemonic)
        return kit::actionTitle(kit::qs(title));
    return kit::actionTitle(kit::qs(title.substr(0, *mnemonic))) + QLatin1Char('&') +
           kit::actionTitle(kit::qs(title.substr(*mnemonic)));
}

} // namespace

MainMenu::MainMenu(std::function<void(MenuCommand)> run, std::function<void()> aboutToOpen)
    : bar_(new QMenuBar), run_(std::move(run)) {
    bar_->setObjectName(QStringLiteral("mainMenu"));
    const auto& table = mainMenuTable();
    const auto mnemonics = menuMnemonics(table);
    for (std::size_t m = 0; m < table.size(); ++m) {
        const MenuSpec& spec = table[m];
        auto* menu = bar_->addMenu(barTitle(spec.title, mnemonics[m]));
        menu->setObjectName(QStringLiteral("menu.") + kit::qs(spec.title));
        menus_[spec.title] = menu;
        for (const auto& item : spec.items) {
            if (!item.command) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(makeAction(item));
        }
        connect(menu, &QMenu::aboutToShow, this, [aboutToOpen] {
            if (aboutToOpen)
                aboutToOpen();
        });
    }
    // F10 opens the first menu, as on Linux desktops; with Alt and a title's letter and the arrow keys, every
    // command is reached from the keyboard, those without a key of their own too. The bar's window is the main
    // window once it takes the bar.
    auto* firstMenuKey = new QShortcut(QKeySequence(Qt::Key_F10), bar_.data());
    firstMenuKey->setContext(Qt::WindowShortcut);
    connect(firstMenuKey, &QShortcut::activated, this, [this] { openFirstMenu(); });
    qApp->installEventFilter(this);
}

MainMenu::~MainMenu() {
    qApp->removeEventFilter(this);
    if (ownsBar_ && bar_)
        delete bar_.data();
}

QMenuBar* MainMenu::takeBar() {
    ownsBar_ = false;
    return bar_.data();
}

QAction* MainMenu::makeAction(const MenuItemSpec& spec) {
    auto* action = new QAction(kit::actionTitle(kit::qs(spec.title)), bar_.data());
    action->setObjectName(QStringLiteral("menu.") + kit::qs(spec.title));
    if (!spec.shortcut.empty())
        action->setShortcut(QKeySequence(kit::qs(spec.shortcut), QKeySequence::PortableText));
    const MenuCommand command = *spec.command;
    connect(action, &QAction::triggered, this, [this, command] {
        if (run_)
            run_(command);
    });
    actions_[command] = action;
    return action;
}

void MainMenu::openFirstMenu() {
    for (QAction* title : bar_->actions()) {
        QMenu* menu = title->menu();
        if (menu == nullptr || !title->isVisible() || !title->isEnabled())
            continue;
        // Opens as Alt and its letter do: with its first item chosen, so Return runs it and the arrows move on.
        bar_->setActiveAction(title);
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
                menu->setActiveAction(item);
                break;
            }
        return;
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType())
        takeKeysWithoutActiveWindow(*static_cast<QWidget*>(watched)->window());
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Menus and tooltips are windows too, but not ones a user works in.
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen)
            lendKeys(*widget);
    }
    return QObject::eventFilter(watched, event);
}

void MainMenu::lendKeys(QWidget& window) const {
    const QList<QAction*> present = window.actions();
    for (const auto& [command, action] : actions_)
        if (!action->shortcut().isEmpty() && !present.contains(action))
            window.addAction(action);
}

void MainMenu::takeKeysWithoutActiveWindow(QWidget& window) {
    // With the X focus on the root (as twm leaves it when a window maps under a pointer that doesn't move), a key
    // reaches the window under the pointer while no window is active, and window shortcuts match only in the active
    // one. The window the user types in is the one they mean, so it becomes active before the key is matched.
    if (QApplication::activeWindow() != nullptr || !window.isVisible() || window.windowType() == Qt::Popup)
        return;
    QApplication::setActiveWindow(&window);
    window.activateWindow();
}

QAction* MainMenu::action(MenuCommand command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainMenu::menu(const std::string& title) const {
    const auto it = menus_.find(title);
    return it == menus_.end() ? nullptr : it->second;
}

void MainMenu::apply(const MenuState& state) {
    for (const auto& [command, action] : actions_) {
        const MenuItemState item = validate(command, state);
        action->setEnabled(item.enabled);
        if (item.title)
            action->setText(kit::actionTitle(kit::qs(*item.title)));
    }
}

QAction* MainMenu::insertCheckForUpdates() {
    if (const auto existing = action(MenuCommand::checkForUpdates))
        return existing;
    QMenu* appMenu = menu(mainMenuTable().front().title);
    if (appMenu == nullptr)
        return nullptr;
    MenuItemSpec spec{"Check for Updates…", MenuCommand::checkForUpdates, {}};
    QAction* check = makeAction(spec);
    const auto items = appMenu->actions();
    QAction* about = action(MenuCommand::about);
    const int at = about != nullptr ? static_cast<int>(items.indexOf(about)) + 1 : 0;
    appMenu->insertAction(at < items.size() ? items.at(at) : nullptr, check);
    return check;
}

} // namespace qm

#pragma once

// The menu bar worked from the keyboard alone, as a person without a mouse works it: keys go where the keyboard is
// (an open menu, else the control with the focus in the active window), never to an item directly.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

namespace qm::testing {

/// Types a key where the keyboard is now.
inline void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr)
        target = QApplication::focusWidget();
    if (target == nullptr)
        target = QApplication::activeWindow();
    if (target != nullptr)
        QTest::keyClick(target, key, modifiers);
}

/// The menu open now, if one is.
inline QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

/// Closes whatever menu is open, with Escape; once more when that leaves the keyboard on the bar itself, as styles
/// that walk the bar by keys do.
inline void closeMenus() {
    for (int i = 0; i < 4 && openMenu() != nullptr; ++i)
        typeKey(Qt::Key_Escape);
    if (qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr)
        typeKey(Qt::Key_Escape);
}

/// Runs `item` of `bar` by keys: F10 opens the first menu, Right goes on to the menu that holds the item, Down to
/// the item, Return runs it. False, with the menus closed again, when the keys don't get there.
inline bool runByKeys(QMenuBar& bar, QAction& item) {
    int rights = 0;
    QMenu* holder = nullptr;
    for (QAction* title : bar.actions()) {
        if (title->menu() != nullptr && title->menu()->actions().contains(&item)) {
            holder = title->menu();
            break;
        }
        if (title->isVisible() && title->isEnabled())
            ++rights;
    }
    if (holder == nullptr)
        return false;
    typeKey(Qt::Key_F10);
    for (int i = 0; i < rights && openMenu() != nullptr; ++i)
        typeKey(Qt::Key_Right);
    for (qsizetype i = 0; openMenu() == holder && holder->activeAction() != &item && i < holder->actions().size(); ++i)
        typeKey(Qt::Key_Down);
    if (openMenu() != holder || holder->activeAction() != &item) {
        closeMenus();
        return false;
    }
    typeKey(Qt::Key_Return);
    return openMenu() == nullptr;
}

} // namespace qm::testing

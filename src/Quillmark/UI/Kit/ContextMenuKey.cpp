#include "Quillmark/UI/Kit/ContextMenuKey.hpp"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace qm::kit {

ContextMenuKey::ContextMenuKey(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

ContextMenuKey::~ContextMenuKey() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ContextMenuKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
        return false;
    QWindow* window = static_cast<QWidget*>(watched)->window()->windowHandle();
    if (window == nullptr)
        return false;
    // The window's own keyboard menu request, as the Menu key makes it: Qt hands it to the focused control (or the
    // open popup) at the control's current item or cursor.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), key->modifiers());
    QCoreApplication::sendEvent(window, &menu);
    return true;
}

} // namespace qm::kit

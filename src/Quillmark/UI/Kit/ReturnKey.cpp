#include "Quillmark/UI/Kit/ReturnKey.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace qm::kit {

namespace {

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return && key.modifiers() == Qt::NoModifier) ||
           (key.key() == Qt::Key_Enter && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
}

/// Whether Return typed now presses `button`: a push or tool button, not checkable, enabled, shown, with the
/// keyboard.
bool pressedByReturn(const QAbstractButton& button) {
    const bool pressable =
        qobject_cast<const QPushButton*>(&button) != nullptr || qobject_cast<const QToolButton*>(&button) != nullptr;
    return pressable && !button.isCheckable() && button.isEnabled() && button.isVisible() && button.hasFocus();
}

/// Qt lets Return press a push button only when it is a dialog's "auto default" one, which the kit's buttons are
/// not (an auto-default button also takes over the dialog's default look whenever it has the keyboard), and a
/// window's own Return key would take it first anyway. So the key is claimed, and the button pressed, here.
class ReturnPressesButton final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || !isReturn(*key) || !pressedByReturn(*button))
            return false;
        key->accept();
        // Held down, Return presses once.
        if (type == QEvent::KeyPress && !key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

void installReturnKey() {
    static QObject* const filter = [] {
        auto* made = new ReturnPressesButton(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    (void)filter;
}

} // namespace qm::kit

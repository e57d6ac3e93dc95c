/*
 * Makes a set of buttons behave as one radio group for the keyboard. oneChoice() fills an
 * exclusive group and hands it to keyAsOneChoice(), whose ChoiceKeys object filters the buttons'
 * key presses. An arrow key finds a neighbour and clicks it; the toggle makes follow() move the
 * Tab stop and focus, and the click then reports the index to the callback. The buttons must be in
 * the group beforehand, because filters are installed once, at construction.
 */
#include "Quillmark/UI/Kit/ChoiceGroup.hpp"

#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>

namespace qm::kit {

namespace {

class ChoiceKeys final : public QObject {
public:
    explicit ChoiceKeys(QButtonGroup& group) : QObject(&group), group_(group) {
        for (QAbstractButton* button : group_.buttons()) {
            // A role set earlier is kept.
            if (!toldAccessibleRole(*button))
                setAccessibleRole(*button, QAccessible::RadioButton);
            button->installEventFilter(this);
        }
        // The button losing its check toggles too; that signal is ignored, and the one gaining it
        // does the work.
        connect(&group_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool checked) {
            if (checked)
                follow(button);
        });
        follow(group_.checkedButton());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out because macOS sets it on ordinary arrow keys. With Shift,
        // Ctrl or the like held, the key goes on to the button.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const bool rightToLeft = button != nullptr && button->layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Right:
            step = rightToLeft ? -1 : 1;
            break;
        case Qt::Key_Left:
            step = rightToLeft ? 1 : -1;
            break;
        case Qt::Key_Down:
            step = 1;
            break;
        case Qt::Key_Up:
            step = -1;
            break;
        default:
            return false;
        }
        if (QAbstractButton* next = neighbour(button, step))
            next->click();
        // Swallowed even when there is no neighbour, or QAbstractButton would move the focus by
        // its own arrow key handling.
        return true;
    }

private:
    /// The next button that can be chosen `step` away from `from`, round the end as a radio group goes.
    QAbstractButton* neighbour(QAbstractButton* from, int step) const {
        const QList<QAbstractButton*> buttons = group_.buttons();
        const auto count = buttons.size();
        const auto at = buttons.indexOf(from);
        if (at < 0 || count < 2)
            return nullptr;
        for (qsizetype i = 1; i < count; ++i) {
            // C++ keeps the sign in %, hence the added count: from button 0 of 3 with step -1, -1
            // % 3 is -1, plus 3 is 2, the last button. Stopping before i reaches count keeps
            // `from` itself out.
            QAbstractButton* each = buttons[((at + step * i) % count + count) % count];
            if (each->isEnabled() && !each->isHidden())
                return each;
        }
        return nullptr;
    }

    /// The chosen button takes Tab and the others don't; the focus moves to it when the group had it.
    void follow(QAbstractButton* chosen) {
        const QList<QAbstractButton*> buttons = group_.buttons();
        // With nothing chosen the first button takes the Tab stop, so the group stays reachable by
        // keyboard.
        if (chosen == nullptr && !buttons.isEmpty())
            chosen = buttons.front();
        bool focused = false;
        for (QAbstractButton* button : buttons) {
            // The window's focus, active or not: the keyboard comes back to it.
            focused = focused || button->window()->focusWidget() == button;
            button->setFocusPolicy(button == chosen ? Qt::TabFocus : Qt::NoFocus);
        }
        if (focused && chosen != nullptr && chosen->window()->focusWidget() != chosen)
            chosen->setFocus(Qt::OtherFocusReason);
    }

    QButtonGroup& group_;
};

} // namespace

void keyAsOneChoice(QButtonGroup& group) {
    // The group is its parent and deletes it.
    new ChoiceKeys(group);
}

QButtonGroup* oneChoice(QObject& owner, const std::vector<QAbstractButton*>& buttons, int chosen,
                        std::function<void(int)> onChoose) {
    auto* group = new QButtonGroup(&owner);
    group->setExclusive(true);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Must come before setChecked(), which does nothing on a button that isn't checkable. An
        // index outside the list, such as -1, leaves all of them unchecked.
        buttons[i]->setCheckable(true);
        buttons[i]->setChecked(static_cast<int>(i) == chosen);
        group->addButton(buttons[i], static_cast<int>(i));
    }
    keyAsOneChoice(*group);
    // idClicked follows clicks, including those made by the arrow keys, but not setChecked(), so a
    // choice set from code doesn't call back.
    QObject::connect(group, &QButtonGroup::idClicked, group, [onChoose = std::move(onChoose)](int index) {
        if (onChoose)
            onChoose(index);
    });
    return group;
}

} // namespace qm::kit

#include "Quillmark/UI/Kit/KeyboardFocus.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace qm::kit {

namespace {

class ControlTabLeaves final : public QObject {
public:
    explicit ControlTabLeaves(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || (key->modifiers() & Qt::ControlModifier) == 0)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            key->accept(); // ours, not a shortcut's
            return true;
        }
        auto* box = qobject_cast<QWidget*>(watched);
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
        // A plain Tab sent to the window moves the focus on from the box, as it does from any other control.
        QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(box->window(), &plain);
        return true;
    }
};

void collectWidget(QWidget* widget, std::vector<QWidget*>& order);

/// A layout's widgets in reading order: a box layout's in its direction, a grid's and a form's row by row.
void collectLayout(QLayout* layout, std::vector<QWidget*>& order) {
    std::vector<std::tuple<int, int, int>> places; // row, column, index
    auto* grid = qobject_cast<QGridLayout*>(layout);
    auto* form = qobject_cast<QFormLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0;
        int column = i;
        if (grid != nullptr) {
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        } else if (form != nullptr) {
            QFormLayout::ItemRole role{};
            form->getItemPosition(i, &row, &role);
            column = static_cast<int>(role);
        }
        places.emplace_back(row, column, i);
    }
    std::stable_sort(places.begin(), places.end());
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box != nullptr && (box->direction() == QBoxLayout::BottomToTop || box->direction() == QBoxLayout::RightToLeft))
        std::reverse(places.begin(), places.end());
    for (const auto& [row, column, index] : places) {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() != nullptr)
            collectWidget(item->widget(), order);
        else if (item->layout() != nullptr)
            collectLayout(item->layout(), order);
    }
}

void collectWidget(QWidget* widget, std::vector<QWidget*>& order) {
    if (widget->isWindow())
        return;
    order.push_back(widget);
    if (auto* area = qobject_cast<QScrollArea*>(widget); area != nullptr && area->widget() != nullptr)
        collectWidget(area->widget(), order);
    else if (widget->layout() != nullptr)
        collectLayout(widget->layout(), order);
}

} // namespace

void letControlTabLeave(QWidget& textBox) {
    textBox.installEventFilter(new ControlTabLeaves(&textBox));
}

void keepReadingOrder(QWidget& root) {
    std::vector<QWidget*> order;
    if (root.layout() != nullptr)
        collectLayout(root.layout(), order);

    // Siblings in the order read: each one just under the next, so whatever lies outside the layouts keeps its
    // place above them.
    for (auto later = order.rbegin(); later != order.rend(); ++later) {
        for (auto earlier = later + 1; earlier != order.rend(); ++earlier) {
            if ((*earlier)->parentWidget() != (*later)->parentWidget())
                continue;
            const QObjectList& siblings = (*later)->parentWidget()->children();
            if (siblings.indexOf(*earlier) > siblings.indexOf(*later))
                (*earlier)->stackUnder(*later);
            break;
        }
    }

    // Qt reads the chain as a ring and leaves alone a pair that already follows across the window's own place in
    // it (the last stop before the window, the first after it), so Tab from the window would still start at the
    // wrong one: a stand-in stop just before the window, there while the chain is set, lets every move happen.
    QWidget standIn(root.window());
    standIn.setFocusPolicy(Qt::TabFocus);
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->focusProxy() != nullptr)
            continue;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

namespace {

bool takesTab(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

/// Whether the window's focus is nowhere a person could go on from.
bool focusLost(QWidget& view) {
    const QWidget* focused = view.window()->focusWidget();
    return focused == nullptr || focused == view.window() || !focused->isVisible() ||
           (focused == &view && (view.focusPolicy() & Qt::TabFocus) == 0);
}

/// Whether `widget` shows in the shown `view` once Qt has shown what was just added: a widget added to a shown
/// layout shows on the next turn of the event loop, unless something hid it.
bool showsIn(const QWidget* widget, const QWidget& view) {
    for (const QWidget* each = widget; each != nullptr && each != &view; each = each->parentWidget())
        if (each->isHidden() && (each->testAttribute(Qt::WA_WState_ExplicitShowHide) || each->isWindow()))
            return false;
    return true;
}

constexpr const char* primaryProperty = "qmPrimary";

/// Holds a view's focus rest while it lives, and where a rebuild last left the keyboard waiting for a primary
/// button: a person who moves it from there ends the wait.
class FocusRest final : public QObject {
public:
    using QObject::QObject;
    QPointer<QWidget> rest;
    QPointer<QWidget> waitingAt;
};

/// The holder of a view's focus rest, when it has one.
FocusRest* restHolder(const QWidget& view) {
    for (QObject* child : view.children())
        if (auto* holder = dynamic_cast<FocusRest*>(child))
            return holder;
    return nullptr;
}

/// The view's focus rest, when it has one that shows.
QWidget* focusRestOf(const QWidget& view) {
    const FocusRest* holder = restHolder(view);
    if (holder == nullptr || holder->rest.isNull() || !showsIn(holder->rest, view) || !holder->rest->isEnabled())
        return nullptr;
    return holder->rest;
}

/// Focuses `widget`, which shows in the shown `view`, showing it now if it waits for the loop's next turn: a window
/// given the keyboard back before then (a sheet just closed) finds its focus on a hidden control and passes it on to
/// the next one in the chain.
void focusShown(QWidget& widget, const QWidget& view) {
    QWidget* waiting = nullptr;
    for (QWidget* each = &widget; each != nullptr && each != &view; each = each->parentWidget())
        if (!each->isVisible())
            waiting = each;
    if (waiting != nullptr)
        waiting->show();
    widget.setFocus(Qt::OtherFocusReason);
}

/// Focuses the view's shown, enabled prominent, default or marked primary button; else, when `orRest`, its focus
/// rest or its first control. Whether it focused something.
bool focusPrimary(QWidget& view, bool orRest) {
    std::vector<QWidget*> order;
    if (view.layout() != nullptr)
        collectLayout(view.layout(), order);
    QWidget* first = nullptr;
    for (QWidget* widget : order) {
        if (!showsIn(widget, view) || !widget->isEnabled() || (widget->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button != nullptr &&
            (isProminent(*button) || button->isDefault() || button->property(primaryProperty).toBool())) {
            focusShown(*button, view);
            return true;
        }
        if (first == nullptr)
            first = widget;
    }
    if (!orRest)
        return false;
    if (QWidget* rest = focusRestOf(view))
        first = rest;
    if (first == nullptr)
        return false;
    focusShown(*first, view);
    return true;
}

} // namespace

void markPrimary(QPushButton& button) {
    button.setProperty(primaryProperty, true);
}

namespace {

FocusRest& restHolderMade(QWidget& view) {
    FocusRest* holder = restHolder(view);
    return holder != nullptr ? *holder : *new FocusRest(&view);
}

} // namespace

void setFocusRest(QWidget& view, QWidget& rest) {
    restHolderMade(view).rest = &rest;
}

void focusIfLost(QWidget& view) {
    if (!view.isVisible() || !focusLost(view))
        return; // a view being built before it is shown takes no focus
    if (takesTab(&view)) {
        view.setFocus(Qt::OtherFocusReason);
        return;
    }
    focusPrimary(view, true);
}

void focusReplacement(QWidget& view) {
    if (takesTab(&view))
        view.setFocus(Qt::OtherFocusReason);
    else
        focusPrimary(view, true);
}

FocusInView::FocusInView(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        if (now == nullptr)
            return;
        // Inner areas first, so an outer one scrolls to the place the inner one shows.
        for (QWidget* each = now->parentWidget(); each != nullptr && !each->isWindow(); each = each->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(each);
                area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now);
    });
}

Rebuilding::Rebuilding(QWidget& view) : view_(view) {
    QWidget* focused = view.window()->focusWidget();
    hadFocus_ = focused != nullptr && focused != &view && view.isAncestorOf(focused);
    focused_ = hadFocus_ ? focused : nullptr;
}

Rebuilding::~Rebuilding() {
    keepReadingOrder(view_);
    if (!view_.isVisible())
        return;
    // Qt passes the focus of a control that goes on to the next one in the chain, wherever that is: it was taken.
    const bool taken = hadFocus_ && (focused_.isNull() || !focused_->isVisible() || !focused_->isEnabled() ||
                                     view_.window()->focusWidget() != focused_);
    QWidget* focused = view_.window()->focusWidget();
    const QWidget* rest = focusRestOf(view_);
    const FocusRest* holder = restHolder(view_);
    const bool waiting = (focused == &view_ && !takesTab(&view_)) || (rest != nullptr && focused == rest) ||
                         (holder != nullptr && holder->waitingAt != nullptr && focused == holder->waitingAt);
    if (!taken && !waiting) {
        focusIfLost(view_);
        return;
    }
    if (focusPrimary(view_, false))
        return;
    // Waits on the rest (else the first control) for the step's next button.
    if (!taken && focused != &view_)
        return;
    if (focusPrimary(view_, true))
        restHolderMade(view_).waitingAt = view_.window()->focusWidget();
    else
        view_.setFocus(Qt::OtherFocusReason);
}

} // namespace qm::kit

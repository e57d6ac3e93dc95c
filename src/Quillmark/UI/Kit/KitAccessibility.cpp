#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include "Quillmark/UI/Kit/AccessibleItemView.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTextDocumentFragment>

#include <cmath>

namespace qm::kit {

namespace {

constexpr const char* roleProperty = "qmAccessibleRole";
constexpr const char* selectedProperty = "qmAccessibleSelected";
constexpr const char* describedByToolTip = "qmDescribedByToolTip";

/// The description a progress indicator gives when it has none of its own: its value ("13 percent"), the one way the
/// desktop bridge passes a value on without offering to change it.
QString describedByValue(const QWidget& widget, QAccessible::Role role, const QString& value) {
    if (role != QAccessible::ProgressBar || !widget.accessibleDescription().isEmpty())
        return widget.accessibleDescription();
    return value;
}

class KitAccessibleWidget final : public QAccessibleWidget {
public:
    KitAccessibleWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (view() != nullptr && (kind == QAccessible::Value || kind == QAccessible::Description)) {
            if (auto value = view()->accessibleValueText())
                return kind == QAccessible::Value ? *value : describedByValue(*widget(), role(), *value);
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        if (view() != nullptr && view()->takesAccessiblePress())
            return {pressAction()};
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (view() != nullptr && view()->takesAccessiblePress() && name == pressAction()) {
            view()->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    AccessibleView* view() const { return dynamic_cast<AccessibleView*>(widget()); }
};

/// Qt's progress bar offers its value through Qt's value interface, for which the desktop bridge offers Increase and
/// Decrease that do nothing: here it tells its value as text instead ("40 percent"), as the kit's ring does.
class KitAccessibleProgressBar final : public QAccessibleWidget {
public:
    explicit KitAccessibleProgressBar(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return value();
        if (kind == QAccessible::Description)
            return describedByValue(*widget(), role(), value());
        return QAccessibleWidget::text(kind);
    }

private:
    QString value() const {
        const auto* bar = static_cast<const QProgressBar*>(widget());
        const int range = bar->maximum() - bar->minimum();
        if (range <= 0)
            return {}; // busy: no share to tell
        return QStringLiteral("%1 percent").arg(std::lround(100.0 * (bar->value() - bar->minimum()) / range));
    }
};

/// A text box's viewport, the unnamed area Qt hands the box's focus to: the box itself is the one focused, so its
/// viewport isn't told so as well.
class KitAccessibleViewport final : public QAccessibleWidget {
public:
    explicit KitAccessibleViewport(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        state.focusable = false;
        return state;
    }
};

/// Whether `widget` is a scroll area's viewport whose focus goes to the scroll area (a text box's).
bool isFocusedThroughItsArea(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget && widget.focusProxy() != nullptr;
}

/// Qt's combo box tells its current text as its name whatever it was named: here the name is its own (or its
/// label's) and the text its value.
class KitAccessibleComboBox final : public QAccessibleWidget {
public:
    explicit KitAccessibleComboBox(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view() != nullptr && box()->view()->isVisible();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

/// An image is decoration while nobody names it (a symbol beside a text that says the same): assistive tools skip it
/// instead of announcing an unnamed image. Judged when asked, since Qt keeps one account per image while a symbol
/// gets its name when it comes to mean something ("Key file checked").
class KitAccessibleImage final : public QAccessibleWidget {
public:
    explicit KitAccessibleImage(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = state.invisible || widget()->accessibleName().isEmpty();
        return state;
    }
};

/// A button whose role or selection the kit was told: a page tab, a segment, a selected choice.
class KitAccessibleButton final : public QAccessibleWidget {
public:
    explicit KitAccessibleButton(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::Role role() const override {
        const QVariant role = widget()->property(roleProperty);
        return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            // "&&" shows one "&"; a single "&" marks a mnemonic and isn't read.
            const QString title = button()->text();
            QString name;
            for (qsizetype i = 0; i < title.size(); ++i) {
                if (title[i] == QLatin1Char('&') && i + 1 < title.size())
                    ++i;
                name += title[i];
            }
            return name;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        const QVariant selected = widget()->property(selectedProperty);
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = button()->isChecked();
        } else if (selected.isValid()) {
            state.selectable = true;
            state.selected = selected.toBool();
        } else if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (auto* view = dynamic_cast<AccessibleView*>(widget))
        return new KitAccessibleWidget(widget, view->accessibleRole());
    if (className == QLatin1String("QComboBox"))
        return new KitAccessibleComboBox(widget);
    if (className == QLatin1String("QProgressBar"))
        return new KitAccessibleProgressBar(widget);
    if (QAccessibleInterface* items = accessibleItemView(*widget))
        return items;
    if (isFocusedThroughItsArea(*widget))
        return new KitAccessibleViewport(widget);
    if (auto* label = qobject_cast<QLabel*>(widget);
        className == QLatin1String("QLabel") && label != nullptr && !label->pixmap().isNull())
        return new KitAccessibleImage(widget);
    const bool told = widget->property(roleProperty).isValid() || widget->property(selectedProperty).isValid();
    if (told && qobject_cast<QAbstractButton*>(widget) != nullptr)
        return new KitAccessibleButton(widget);
    if (told)
        return new KitAccessibleWidget(widget, QAccessible::Role(widget->property(roleProperty).toInt()));
    return nullptr;
}

/// Hands every widget's tool tip on as its accessible description in plain text: Qt would read out the HTML a
/// wrapping tool tip is written in. A description set on purpose stays.
class PlainToolTipDescriptions final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->accessibleDescription().isEmpty() && !widget->property(describedByToolTip).toBool())
            return false;
        const QString tip = widget->toolTip();
        const QString plain = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
        widget->setAccessibleDescription(plain.trimmed());
        widget->setProperty(describedByToolTip, true);
        return false;
    }
};

/// An interface Qt made for `widget` before the kit was told about it (a title set, a state changed) is dropped, so
/// the next one asked for is the kit's.
void forgetQtsInterface(QWidget& widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    if (iface != nullptr && dynamic_cast<KitAccessibleButton*>(iface) == nullptr &&
        dynamic_cast<KitAccessibleWidget*>(iface) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        qApp->installEventFilter(new PlainToolTipDescriptions(qApp));
        return true;
    }();
    (void)installed;
}

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    installKitAccessibility();
    widget.setProperty(roleProperty, int(role));
    forgetQtsInterface(widget);
}

std::optional<QAccessible::Role> toldAccessibleRole(const QWidget& widget) {
    const QVariant role = widget.property(roleProperty);
    return role.isValid() ? std::optional(QAccessible::Role(role.toInt())) : std::nullopt;
}

void setAccessibleSelected(QWidget& widget, bool selected) {
    installKitAccessibility();
    const QVariant before = widget.property(selectedProperty);
    widget.setProperty(selectedProperty, selected);
    if (!before.isValid())
        forgetQtsInterface(widget);
    if (before.isValid() && before.toBool() != selected) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(&widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace qm::kit

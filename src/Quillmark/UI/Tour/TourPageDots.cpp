/*
 * Builds a row of small round buttons, one per page, and tells assistive technology which of them
 * is current. A click only passes the dot's index to onSelect; the highlight moves once the owner
 * has called setPage and then refresh, which hands every dot its new state through setCurrent. The
 * accessible object holds no copy of that state but asks the dot each time it is queried.
 */
#include "Quillmark/UI/Tour/TourPageDots.hpp"

#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Tour/WelcomeTourNavigation.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

#include <mutex>

namespace qm {

namespace {

/// A dot reads as a button with its position that a screen reader can press, selected and with "Current" as its
/// value on the page shown.
class DotAccessible final : public QAccessibleWidget {
public:
    explicit DotAccessible(TourPageDot* dot) : QAccessibleWidget(dot, QAccessible::Button), dot_(dot) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return dot_->isCurrent() ? QStringLiteral("Current") : QString();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = dot_->isCurrent();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override {
        if (name == pressAction())
            dot_->click();
    }

private:
    TourPageDot* dot_;
};

// Qt passes the meta-object's class name, namespace included; returning null leaves other objects
// to the remaining factories.
QAccessibleInterface* dotAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("qm::TourPageDot"))
        if (auto* dot = qobject_cast<TourPageDot*>(object))
            return new DotAccessible(dot);
    return nullptr;
}

} // namespace

TourPageDot::TourPageDot(int index, int count, QWidget* parent) : QToolButton(parent) {
    // The factory is global to the program, so the first dot registers it for all later ones.
    static std::once_flag accessibleFactory;
    std::call_once(accessibleFactory, [] { QAccessible::installFactory(dotAccessible); });
    setObjectName(QStringLiteral("tourPageDot%1").arg(index));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(14, 14);
    setIconSize(QSize(7, 7));
    setAccessibleName(QString::fromStdString(tourDotLabel(index, count)));
    setCursor(Qt::PointingHandCursor);
}

void TourPageDot::setCurrent(bool current) {
    if (current != current_) {
        // The flag changes before the event goes out, because a client may answer the event by
        // querying state(), which reads it.
        current_ = current;
        QAccessible::State changed;
        // This bit says which state changed, not its new value, so it is true for a dot losing the
        // selection too.
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Set even when the flag is unchanged: the constructor's refresh() passes false to dots that
    // already hold false, and they would otherwise get no icon.
    setIcon(kit::symbolIcon("circle.fill", current ? kit::Tone::accent : kit::Tone::tertiaryLabel));
}

TourPageDots::TourPageDots(int count, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tourPageDots"));
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    for (int index = 0; index < count; ++index) {
        // Created without a parent; addWidget makes it a child of this widget, which then owns it.
        auto* dot = new TourPageDot(index, count);
        connect(dot, &QToolButton::clicked, this, [this, index] {
            if (onSelect)
                onSelect(index);
        });
        dots_.push_back(dot);
        stack->addWidget(dot);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void TourPageDots::refresh() {
    // A page outside the range matches no index and leaves every dot unselected.
    for (std::size_t index = 0; index < dots_.size(); ++index)
        dots_[index]->setCurrent(int(index) == page_);
}

} // namespace qm

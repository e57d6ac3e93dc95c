#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include "Quillmark/UI/Kit/DraggableFileView.hpp"
#include "Quillmark/UI/Kit/DropZoneView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Kit/StepPillView.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

namespace qm::kit {

namespace {

class KitAccessibleWidget final : public QAccessibleWidget {
public:
    KitAccessibleWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            if (auto* ring = qobject_cast<ProgressRingView*>(widget()))
                return ring->accessibleValue();
            if (auto* pill = qobject_cast<StepPillView*>(widget()))
                return pill->accessibleValue();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        if (qobject_cast<DraggableFileView*>(widget()) != nullptr)
            return {pressAction()};
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (auto* card = qobject_cast<DraggableFileView*>(widget()); card != nullptr && name == pressAction()) {
            card->reveal();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (className == QLatin1String("qm::kit::ProgressRingView"))
        return new KitAccessibleWidget(widget, QAccessible::ProgressBar);
    if (className == QLatin1String("qm::kit::StepPillView"))
        return new KitAccessibleWidget(widget, QAccessible::StaticText);
    if (className == QLatin1String("qm::kit::DraggableFileView"))
        return new KitAccessibleWidget(widget, QAccessible::Button);
    if (className == QLatin1String("qm::kit::DropZoneView") || className == QLatin1String("qm::kit::ProblemCardView"))
        return new KitAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    (void)installed;
}

} // namespace qm::kit

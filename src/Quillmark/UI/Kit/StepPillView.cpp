/*
 * Turns a step's state into a look and shows it as a coloured capsule with an icon or spinner
 * before the title. setState() stores what pillLook() returns in look_, replaces the icon and
 * restyles the title; paintEvent() later fills the capsule from the same look_. Before the first
 * setState() the title stands alone.
 */
#include "Quillmark/UI/Kit/StepPillView.hpp"

#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace qm::kit {

using JobProgress::StepState;

// A look without a symbol stands for the spinner, and only a current step that isn't stopped has
// one. The stopped flag has no effect on done or pending steps.
PillLook pillLook(StepState state, bool stopped) {
    switch (state) {
    case StepState::current:
        if (stopped)
            return PillLook{"xmark.circle.fill", Shade{Tone::red}, false,
                            Weight::semibold,    "Stopped",        Shade{Tone::red, 0.14}};
        return PillLook{std::nullopt, std::nullopt, false, Weight::semibold, "In progress", Shade{Tone::accent, 0.16}};
    case StepState::done:
        return PillLook{"checkmark.circle.fill",    Shade{Tone::green}, false, Weight::medium, "Done",
                        Shade{Tone::quaternaryFill}};
    case StepState::pending:
        break;
    }
    return PillLook{"circle",      Shade{Tone::tertiaryLabel}, true, Weight::medium,
                    "Not started", Shade{Tone::quaternaryFill}};
}

StepPillView::StepPillView(const QString& title, QWidget* parent)
    : QWidget(parent), iconHolder_(new QWidget), title_(new QLabel) {
    installKitAccessibility();
    setObjectName(QStringLiteral("stepPill"));
    // A fixed size, so swapping icon and spinner doesn't shift the title.
    iconHolder_->setFixedSize(15, 15);
    auto* holderLayout = new QGridLayout(iconHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    title_->setObjectName(QStringLiteral("stepTitle"));
    // Set before the text, so markup in a title shows as typed.
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    title_->setFont(systemFont(13, Weight::medium));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(13, 0, 14, 0);
    layout->setSpacing(7);
    layout->addWidget(iconHolder_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void StepPillView::setState(StepState state, bool stopped) {
    auto* holder = static_cast<QGridLayout*>(iconHolder_->layout());
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted.
    // Deleting at once matters to isSpinning(), which would still find an old spinner.
    while (auto* item = holder->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    look_ = pillLook(state, stopped);
    hasState_ = true;
    if (look_.symbol) {
        auto* icon = new QLabel;
        // Colour and pixel ratio are read now and stay in the pixmap until the next setState(),
        // whereas the capsule's colour is looked up at each paint.
        icon->setPixmap(symbolPixmap(*look_.symbol, color(*look_.symbolColour, palette()), 14, devicePixelRatioF()));
        icon->setMaximumSize(16, 16);
        holder->addWidget(icon, 0, 0, Qt::AlignCenter);
    } else {
        // Needs no start call: the spinner's timer starts when it is shown.
        auto* spinner = new Spinner(14);
        spinner->setObjectName(QStringLiteral("stepSpinner"));
        holder->addWidget(spinner, 0, 0, Qt::AlignCenter);
    }
    title_->setFont(systemFont(13, look_.titleWeight));
    title_->setForegroundRole(look_.secondaryTitle ? QPalette::PlaceholderText : QPalette::WindowText);
    update();
    // Heard as "Build, done": the state is also the value, which not every tool reads out.
    setAccessibleName(title_->text() + QStringLiteral(", ") + accessibleValue().toLower());
    // Sent after the name is updated, so a tool that reads the view in response finds the new
    // name.
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
}

bool StepPillView::isSpinning() const {
    // Tells whether the spinner is there, even while the view is hidden and the spinner's timer is
    // stopped.
    return iconHolder_->findChild<Spinner*>() != nullptr;
}

void StepPillView::paintEvent(QPaintEvent*) {
    if (!hasState_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // The radius is half the fixed height of 32, which makes the ends half circles; the two have
    // to change together.
    capsule.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(capsule, color(look_.background, palette()));
}

} // namespace qm::kit

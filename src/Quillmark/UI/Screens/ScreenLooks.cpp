/*
 * Gives the release screens their shared looks: setTone and symbolLabel colour text and symbols
 * through the one mapping in kitTone, and trackPill builds on setTone for its name. Two more
 * helpers serve screens that rebuild themselves or start work. clearLayout empties a layout even
 * from inside a click on one of its own buttons, and thenReport turns the end of a task into a
 * callback.
 */
#include "Quillmark/UI/Screens/ScreenLooks.hpp"

#include "Platform/Concurrency/CancellationError.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <cmath>

namespace qm::screens {

kit::Tone kitTone(Tone tone) {
    switch (tone) {
    case Tone::label:
        return kit::Tone::label;
    case Tone::secondary:
        return kit::Tone::secondaryLabel;
    case Tone::tertiary:
        return kit::Tone::tertiaryLabel;
    case Tone::accent:
        return kit::Tone::accent;
    case Tone::green:
        return kit::Tone::green;
    case Tone::orange:
        return kit::Tone::orange;
    case Tone::red:
        return kit::Tone::red;
    }
    // Reached only by a value outside the cases above. With no default case, a compiler that
    // checks switches can point out a tone added without a mapping.
    return kit::Tone::label;
}

void setTone(QLabel& label, Tone tone) {
    label.setForegroundRole(QPalette::WindowText);
    kit::setTextTone(label, kitTone(tone));
}

QLabel* symbolLabel(std::string_view symbol, Tone tone, double points, const std::optional<QString>& accessibleName) {
    auto* label = new QLabel;
    const QColor tint = kit::color(kitTone(tone), label->palette());
    label->setPixmap(kit::symbolPixmap(symbol, tint, points, qApp->devicePixelRatio()));
    // The label is square and whole-numbered, so fractional sizes are rounded: 12.5 points gives a
    // side of 13.
    const int side = static_cast<int>(std::lround(points));
    label->setFixedSize(side, side);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (accessibleName)
        label->setAccessibleName(*accessibleName);
    else
        label->setAccessibleName(QString());
    return label;
}

QWidget* trackPill(const QString& name, double size, int horizontalInset) {
    // A long name gives way in the middle; the whole name is its tooltip and what a screen reader says.
    auto* label = new kit::ElidedLabel(Qt::ElideMiddle, name);
    label->setFont(kit::systemFont(size, kit::Weight::semibold));
    label->setMaximumWidth(kit::nameSegmentWidth);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setToolTip(kit::plainToolTip(kit::oneLine(name)));
    label->setAccessibleName(kit::oneLine(name));
    setTone(*label, Tone::orange);
    auto* pill = new kit::CardView(label, QMargins(horizontalInset, 1, horizontalInset, 1));
    pill->setObjectName(QStringLiteral("trackPill"));
    pill->setCapsule(true);
    pill->setStroke(std::nullopt);
    pill->setFill({kit::Tone::orange, 0.16});
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// Deleting a layout item leaves its widget alive, so widgets are disposed of separately. A nested
// layout is its own item: it is emptied by the recursion, then deleted with the others.
void clearLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A button of the layout may be the one whose click led here: it goes once its signal has returned.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(*inner);
        delete item;
    }
}

Task<void> thenReport(Task<void> work, std::function<void(std::exception_ptr)> done) {
    std::exception_ptr error;
    try {
        co_await std::move(work);
    } catch (const CancellationError&) {
        // Rethrown so that this task ends as cancelled too and `done` is never called.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // Called outside the try, so an exception thrown by `done` itself is not mistaken for a
    // failure of the work.
    done(error);
}

} // namespace qm::screens

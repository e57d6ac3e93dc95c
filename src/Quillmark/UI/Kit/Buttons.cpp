#include "Quillmark/UI/Kit/Buttons.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

namespace qm::kit {

namespace {

constexpr const char* prominentProperty = "qmProminent";

void applyProminentPalette(QPushButton& button) {
    QPalette palette = button.palette();
    const QColor accent = color(Tone::accent, QApplication::palette());
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, accent);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button.setPalette(palette);
}

/// Puts the accent back on prominent buttons when the application's palette changes (light and dark).
class ProminentFollower final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange)
            if (auto* button = qobject_cast<QPushButton*>(watched); button && isProminent(*button))
                applyProminentPalette(*button);
        return false;
    }
};

ProminentFollower& follower() {
    static auto* instance = new ProminentFollower(qApp);
    return *instance;
}

struct SizeLook {
    double font;
    int height;
    int padding;
};

/// A push button padded on both sides of its title by its control size, for every title it is given later too.
class PaddedButton final : public QPushButton {
public:
    PaddedButton(const QString& title, SizeLook look) : QPushButton(title), look_(look) {}

    // The title gets its padding inside the bezel's own few points; a short title keeps the style's least width
    // instead of growing past it, so a row of buttons takes no more room than their titles need.
    QSize sizeHint() const override {
        const QSize plain = QPushButton::sizeHint();
        QString title = text();
        title.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const int icon = this->icon().isNull() ? 0 : iconSize().width() + 4;
        const int padded = fontMetrics().horizontalAdvance(title) + icon + 2 * look_.padding + bezel;
        return {std::max(plain.width(), padded), std::max(plain.height(), look_.height)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int bezel = 8; // the style's frame and margin around a title, both sides together
    SizeLook look_;
};

/// Draws a button's keyboard focus mark after the button itself: the style draws none on a flat button, the same
/// on a default button focused or not, and none that shows on an accent fill.
class FocusMark final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (event->type() != QEvent::Paint || button == nullptr || !button->hasFocus())
            return false;
        static_cast<QObject*>(button)->event(event);
        QPainter painter(button);
        auto* bezelled = qobject_cast<QPushButton*>(button);
        const QColor fill = button->palette().color(QPalette::Button);
        const bool onAccent =
            bezelled != nullptr && !bezelled->isFlat() && fill == button->palette().color(QPalette::Highlight);
        if (onAccent)
            paintFocusRing(painter, QRectF(button->rect()).adjusted(3, 3, -3, -3), 4,
                           button->palette().color(QPalette::ButtonText));
        else
            paintFocusRing(painter, QRectF(button->rect()), 5, color(Tone::accent, button->palette()));
        return true;
    }
};

SizeLook lookOf(ControlSize size) {
    switch (size) {
    case ControlSize::small:
        return {11, 22, 8};
    case ControlSize::regular:
        return {13, 26, 10};
    case ControlSize::large:
        return {13, 30, 14};
    case ControlSize::extraLarge:
        return {15, 38, 20};
    }
    return {13, 26, 10};
}

} // namespace

void setProminent(QPushButton& button, bool prominent) {
    if (prominent == isProminent(button))
        return;
    button.setProperty(prominentProperty, prominent);
    if (prominent) {
        applyProminentPalette(button);
        button.installEventFilter(&follower());
    } else {
        button.removeEventFilter(&follower());
        button.setPalette(QPalette());
    }
}

bool isProminent(const QPushButton& button) {
    return button.property(prominentProperty).toBool();
}

void setSmallControl(QAbstractButton& button) {
    button.setFont(systemFont(11));
    button.setMinimumHeight(22);
}

QPushButton* pushButton(const QString& title, ControlSize size, bool prominent) {
    const SizeLook look = lookOf(size);
    auto* button = new PaddedButton(actionTitle(title), look);
    button->setFont(systemFont(look.font, prominent ? Weight::semibold : Weight::regular));
    button->setAutoDefault(false);
    markKeyboardFocus(*button);
    if (prominent)
        setProminent(*button, true);
    return button;
}

void markDestructive(QPushButton& button) {
    QPalette red = button.palette();
    red.setColor(QPalette::ButtonText, systemRed());
    button.setPalette(red);
    button.setProperty("destructive", true);
}

QPushButton* linkButton(const QString& title, Tone tone, double size, Weight weight) {
    auto* button = new QPushButton(actionTitle(title));
    markKeyboardFocus(*button);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFont(systemFont(size, weight));
    button->setCursor(Qt::PointingHandCursor);
    QPalette look = button->palette();
    look.setColor(QPalette::ButtonText, color(tone, look));
    button->setPalette(look);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

void markKeyboardFocus(QAbstractButton& button) {
    if (button.property("qmFocusMark").toBool())
        return;
    button.setProperty("qmFocusMark", true);
    button.installEventFilter(new FocusMark(&button));
}

void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QWidget* flexibleSpace() {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

} // namespace qm::kit

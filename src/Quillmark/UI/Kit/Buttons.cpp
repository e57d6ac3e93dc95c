#include "Quillmark/UI/Kit/Buttons.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>

namespace qm::kit {

namespace {

constexpr const char* prominentProperty = "qmProminent";

/// The lightest colour the style paints the face of a button filled with `fill`, at rest, under the pointer, as
/// the default button and pressed: where its white title stands least apart.
QColor lightestFace(const QColor& fill) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, fill);
    QImage face(48, 28, QImage::Format_ARGB32_Premultiplied);
    QColor lightest = fill;
    double least = contrastRatio(Qt::white, fill);
    const QStyle::State states[] = {QStyle::State_Raised, QStyle::State_Raised | QStyle::State_MouseOver,
                                    QStyle::State_Sunken, QStyle::State_On};
    for (const QStyle::State state : states) {
        for (const bool isDefault : {false, true}) {
            face.fill(Qt::transparent);
            QPainter painter(&face);
            QStyleOptionButton option;
            option.rect = face.rect();
            option.palette = palette;
            option.state = QStyle::State_Enabled | state;
            option.features = isDefault ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
            QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter);
            painter.end();
            // Inside the bezel's frame, where the title goes.
            for (int y = 6; y < face.height() - 6; ++y)
                for (int x = 6; x < face.width() - 6; ++x) {
                    const QColor pixel = face.pixelColor(x, y);
                    if (pixel.alpha() == 255 && contrastRatio(Qt::white, pixel) < least) {
                        least = contrastRatio(Qt::white, pixel);
                        lightest = pixel;
                    }
                }
        }
    }
    return lightest;
}

/// The prominent fill of the application's palette now: the accent, darkened where the style would paint white
/// text on it too light to read. Worked out once for each accent.
QColor prominentFill() {
    static QColor accent;
    static QColor fill;
    const QColor now = color(Tone::accent, QApplication::palette());
    if (now != accent) {
        accent = now;
        fill = movedUntil(accent, true, [](const QColor& face) {
            return contrastRatio(Qt::white, lightestFace(face)) >= textContrast;
        });
    }
    return fill;
}

void applyProminent(QPushButton& button) {
    QPalette palette = button.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, prominentFill());
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button.setPalette(palette);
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
        const bool onAccent = bezelled != nullptr && !bezelled->isFlat() && isProminent(*bezelled);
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
        followPalette(button, prominentProperty, [&button] { applyProminent(button); });
    } else {
        stopFollowingPalette(button, prominentProperty);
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
    setTextTone(button, Tone::red);
    button.setProperty("destructive", true);
}

QPushButton* linkButton(const QString& title, Tone tone, double size, Weight weight) {
    auto* button = new QPushButton(actionTitle(title));
    markKeyboardFocus(*button);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFont(systemFont(size, weight));
    button->setCursor(Qt::PointingHandCursor);
    setTextTone(*button, tone);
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

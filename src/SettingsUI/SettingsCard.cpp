/*
 * Builds the card that groups settings rows and the thin divider between them. Rows handed to the
 * constructor or added later go into one vertical layout whose margins are the shadow's room.
 * Painting takes the same margins off the widget's rectangle, so the rows and the drawn card line
 * up only while both use shadowRoom().
 */
#include "SettingsUI/SettingsCard.hpp"

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

SettingsCard::SettingsCard(std::initializer_list<QWidget*> content, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(shadowRoom());
    layout_->setSpacing(0);
    for (QWidget* widget : content)
        add(widget);
}

void SettingsCard::add(QWidget* widget) {
    layout_->addWidget(widget);
}

QRectF SettingsCard::cardRect() const {
    // With margins of 3, 1, 3 and 5, a widget of 100 by 50 gives a card of 94 by 44 at (3, 1).
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom()));
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();

    // The shadow: black at 6 %, two points down and blurred over four, drawn as rings that fade outwards.
    painter.setPen(Qt::NoPen);
    constexpr int rings = 4;
    for (int ring = rings; ring >= 1; --ring) {
        const double grow = ring;
        // Each ring adds alpha 4 of 255 (255 * 0.06 / 4 = 3.825, rounded). Under all four rings
        // this builds up to about 6 %, while the outermost edge gets one layer.
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.06 / rings))));
        painter.drawRoundedRect(card.translated(0, 2).adjusted(-grow / 2, -grow / 2, grow / 2, grow),
                                cornerRadius + grow / 2, cornerRadius + grow / 2);
    }

    // The opaque work comes after the shadow, so the fill covers the rings under the card and
    // leaves only their rim.
    painter.setBrush(kit::color(kit::Tone::controlBackground, palette()));
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
    // The border, inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kit::color(kit::Shade{kit::Tone::label, 0.07}, palette()), 1));
    // A pen one point wide straddles its path, so half a point of inset keeps the whole stroke
    // within the card, and the radius shrinks by the same half to stay concentric.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

SettingsCardDivider::SettingsCardDivider(double leadingInset, QWidget* parent)
    : QWidget(parent), leadingInset_(leadingInset) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks on the line go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsCardDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A widget narrower than the inset gets a width of zero, not a negative one.
    painter.fillRect(QRectF(leadingInset_, 0, std::max(0.0, width() - leadingInset_), 1),
                     kit::color(kit::Shade{kit::Tone::separator, 0.6}, palette()));
}

} // namespace qm

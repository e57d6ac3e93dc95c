/*
 * Draws a rounded background, an optional border and a focus ring around one content widget held
 * in a layout. The setters store a look and request a repaint, and paintEvent() resolves it
 * against the current palette. For text boxes an event filter repaints the card as focus comes and
 * goes. The content must live as long as the card, since painting reads it.
 */
#include "Quillmark/UI/Kit/CardView.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qm::kit {

CardView::CardView(QWidget* content, QMargins insets, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(content);
    if (ringsFocusOf(content))
        content->installEventFilter(this);
}

bool CardView::ringsFocusOf(const QWidget* content) {
    return qobject_cast<const QTextEdit*>(content) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(content) != nullptr;
}

bool CardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // Returns false so that the text box still handles its own focus events.
    return false;
}

void CardView::setFill(Shade fill) {
    fill_ = fill;
    update();
}

void CardView::setStroke(std::optional<Shade> stroke) {
    stroke_ = stroke;
    update();
}

void CardView::setCorner(double corner) {
    corner_ = corner;
    update();
}

void CardView::setCapsule(bool capsule) {
    capsule_ = capsule;
    update();
}

double CardView::effectiveCorner() const {
    // A capsule 40 points high gets radius 20, recomputed as the height changes; the stored corner
    // survives for when the capsule is turned off.
    return capsule_ ? height() / 2.0 : corner_;
}

void CardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = effectiveCorner();
    // A 1-point border is drawn inside the bounds.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    painter.fillPath(path, color(fill_, palette()));
    if (stroke_) {
        painter.setPen(QPen(color(*stroke_, palette()), 1.0));
        painter.drawPath(path);
    }
    // Drawn last and from the full bounds: the ring covers the outer two points, and so lies over
    // the border.
    if (ringsFocusOf(content_) && content_->hasFocus())
        paintFocusRing(painter, QRectF(rect()), radius, color(Tone::accent, palette()));
}

} // namespace qm::kit

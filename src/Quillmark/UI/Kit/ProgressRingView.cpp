/*
 * Draws a round track with an arc over it, whose length and colour follow three fields. The
 * setters store a value and ask for a repaint, and paintEvent works the picture out from
 * fraction_, complete_ and problem_, taking the arc's length from ringSweep. Only a new fraction
 * is announced to assistive technology, since the text it reads is made from that field alone.
 */
#include "Quillmark/UI/Kit/ProgressRingView.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"

#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QAccessible>
#include <QGridLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm::kit {

QString percentText(double fraction) {
    return QStringLiteral("%1 percent").arg(std::lround(fraction * 100));
}

// A fraction of 0.5 gives 180 degrees, which paintEvent hands to Qt as -2880 sixteenths. Zero or a
// negative fraction gives 0.02 * 360 = 7.2 degrees.
double ringSweep(double fraction, bool complete) {
    if (complete || fraction > 1)
        return 360;
    return std::max(fraction, 0.02) * 360;
}

ProgressRingView::ProgressRingView(double side, QWidget* parent)
    : QWidget(parent), side_(side), icon_(new AppIconView(side / 2)) {
    installKitAccessibility();
    setObjectName(QStringLiteral("progressRing"));
    const int pixels = static_cast<int>(std::lround(side));
    setFixedSize(pixels, pixels);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The icon was made without a parent; adding it to this widget's layout makes it a child that
    // goes with the ring.
    layout->addWidget(icon_, 0, 0, Qt::AlignCenter);
    setAccessibleName(QStringLiteral("Release progress"));
}

QSize ProgressRingView::sizeHint() const {
    const int pixels = static_cast<int>(std::lround(side_));
    return {pixels, pixels};
}

void ProgressRingView::setFraction(double fraction) {
    // A repeated value costs neither a repaint nor an announcement.
    if (fraction == fraction_)
        return;
    fraction_ = fraction;
    update();
    // Told as the ring's description, which the desktop bridge passes on when it changes.
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void ProgressRingView::setComplete(bool complete) {
    complete_ = complete;
    update();
}

void ProgressRingView::setProblem(bool problem) {
    problem_ = problem;
    update();
}

void ProgressRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 8-wide pen falls outside the path, so an inset of 5 leaves 1 free at the
    // widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(5, 5, -5, -5);
    QPen track(color(Tone::quaternaryLabel, palette()), 8);
    painter.setPen(track);
    painter.drawEllipse(ring);
    // A problem outranks completion: with both set the arc is orange, yet still a full circle, as
    // ringSweep doesn't look at problem_.
    const QColor arc = problem_ ? systemOrange() : complete_ ? systemGreen() : color(Tone::accent, palette());
    QPen progress(arc, 8);
    progress.setCapStyle(Qt::RoundCap);
    painter.setPen(progress);
    // Qt's angles are in sixteenths of a degree, counter-clockwise from three o'clock: start at the top and go
    // clockwise.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(ringSweep(fraction_, complete_) * 16)));
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), width() / 2.0, color(Tone::accent, palette()));
}

// paintEvent draws the focus ring by hasFocus, so gaining or losing the focus has to bring a
// repaint.
void ProgressRingView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ProgressRingView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace qm::kit

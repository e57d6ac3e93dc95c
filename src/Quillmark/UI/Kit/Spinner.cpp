/*
 * Draws a ring of strokes and turns it by moving the brightest one on at each timer tick. The
 * timer starts on show and stops on hide, so a hidden spinner asks for no repaints. step_ is kept
 * while hidden, so turning resumes where it stopped.
 */
#include "Quillmark/UI/Kit/Spinner.hpp"

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace qm::kit {

namespace {
constexpr int strokes = 12;
}

Spinner::Spinner(double side, QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    const int pixels = static_cast<int>(std::lround(side));
    setFixedSize(pixels, pixels);
    // Twelve ticks of 80 ms make a full turn in 960 ms.
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % strokes;
        update();
    });
    setAccessibleName(QStringLiteral("In progress"));
}

bool Spinner::isSpinning() const {
    return timer_->isActive();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = color(Tone::label, palette());
    for (int i = 0; i < strokes; ++i) {
        QColor stroke = base;
        // Ticks since this stroke was brightest; adding strokes keeps it from going negative. With
        // step_ 2, stroke 5 has age 9 and alpha 0.3375, against 0.9 at age 0.
        const int age = (step_ - i + strokes) % strokes;
        stroke.setAlphaF(static_cast<float>(0.15 + 0.75 * (1.0 - static_cast<double>(age) / strokes)));
        QPen pen(stroke, std::max(1.0, side / 9));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / strokes);
    }
}

} // namespace qm::kit

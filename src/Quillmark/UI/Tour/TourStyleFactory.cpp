#include "Quillmark/UI/Tour/TourStyleFactory.hpp"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QWidget>

namespace qm {

namespace {

QColor faded(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

TourStyle tourStyleFor(const QWidget& widget) {
    const QPalette palette = widget.palette();
    const QColor text = palette.color(QPalette::WindowText);
    TourStyle style;
    style.colors.label = text;
    style.colors.secondaryLabel = faded(text, 0.62);
    style.colors.tertiaryLabel = faded(text, 0.36);
    style.colors.quaternaryLabel = faded(text, 0.22);
    style.colors.separator = faded(text, 0.14);
    style.colors.quaternaryFill = faded(text, 0.05);
    style.colors.controlBackground = palette.color(QPalette::Base);
    style.colors.accent = palette.color(QPalette::Highlight);
    style.colors.green = QColor(52, 199, 89);
    style.colors.orange = QColor(255, 149, 0);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        style.appIcon = icon.pixmap(QSize(312, 312)).toImage();
    return style;
}

} // namespace qm

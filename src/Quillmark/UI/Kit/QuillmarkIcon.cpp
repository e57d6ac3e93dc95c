/*
 * Draws a quill on a gradient tile from vector shapes and hands it out in two forms: an icon that
 * is repainted for the size asked for, and a square image. Both go through paintIcon(), which
 * works in fractions of the square it is given, so the drawing has no fixed resolution. The icon
 * engine keeps no state between paints.
 */
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qm::kit {

namespace {

/// Paints the icon into the square `rect`.
void paintIcon(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // One unit is now the whole side, so coordinates and pen widths up to the first restore() are
    // fractions: in a 100-pixel square the tile runs from 10 to 90.
    painter.scale(rect.width(), rect.height());

    // The tile, inset a little as desktop icons are, with a soft lighter top.
    const QRectF tile(0.1, 0.1, 0.8, 0.8);
    QLinearGradient face(tile.topLeft(), tile.bottomLeft());
    face.setColorAt(0, QColor::fromRgbF(0.31f, 0.45f, 0.98f));
    face.setColorAt(1, QColor::fromRgbF(0.45f, 0.24f, 0.82f));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(tile, 0.18, 0.18);

    // The quill: a long vane leaning right, its shaft running down to a nib, and a stroke of ink under it.
    painter.translate(0.5, 0.5);
    painter.scale(0.9, 0.9);
    // The origin is at the centre, so the quill is drawn upright with its tip at negative y, and
    // the clockwise turn leans it right.
    painter.rotate(38);
    QPainterPath vane(QPointF(0, -0.36));
    vane.cubicTo(QPointF(0.17, -0.24), QPointF(0.15, 0.05), QPointF(0.02, 0.2));
    vane.lineTo(-0.02, 0.2);
    vane.cubicTo(QPointF(-0.13, 0.05), QPointF(-0.12, -0.2), QPointF(0, -0.36));
    painter.setBrush(Qt::white);
    painter.drawPath(vane);
    QPen shaft(QColor::fromRgbF(0.36f, 0.33f, 0.9f), 0.022);
    shaft.setCapStyle(Qt::RoundCap);
    painter.setPen(shaft);
    painter.drawLine(QPointF(0, -0.3), QPointF(0, 0.16));
    QPen nib(Qt::white, 0.028);
    nib.setCapStyle(Qt::RoundCap);
    painter.setPen(nib);
    painter.drawLine(QPointF(0, 0.2), QPointF(0, 0.32));
    painter.restore();

    // Drawn after restore(), so the quill's turn and scale don't apply and each length is
    // multiplied out by hand: in a 100-pixel square this pen is 2.6 pixels wide.
    QPen ink(QColor(255, 255, 255, 200), 0.026 * rect.width());
    ink.setCapStyle(Qt::RoundCap);
    painter.save();
    // The restore() above also dropped the antialiasing set after the first save().
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(ink);
    QPainterPath line(QPointF(rect.left() + 0.2 * rect.width(), rect.top() + 0.8 * rect.height()));
    line.cubicTo(QPointF(rect.left() + 0.3 * rect.width(), rect.top() + 0.72 * rect.height()),
                 QPointF(rect.left() + 0.36 * rect.width(), rect.top() + 0.84 * rect.height()),
                 QPointF(rect.left() + 0.44 * rect.width(), rect.top() + 0.77 * rect.height()));
    painter.drawPath(line);
    painter.restore();
}

class QuillmarkIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The largest centred square, so the icon is never stretched: a 40 by 24 rectangle gives a
        // side of 24, starting 8 from the left.
        const double side = std::min(rect.width(), rect.height());
        paintIcon(*painter,
                  QRectF(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, and what lies outside the tile is never painted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new QuillmarkIconEngine; }
};

} // namespace

QIcon quillmarkIcon() {
    // QIcon takes ownership of the engine.
    return QIcon(new QuillmarkIconEngine);
}

QImage quillmarkIconImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIcon(painter, QRectF(0, 0, pixels, pixels));
    return image;
}

} // namespace qm::kit

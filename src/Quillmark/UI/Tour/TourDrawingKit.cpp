/*
 * Supplies the tour pictures with timing curves, shapes and a canvas that draws cards, shadows,
 * symbols and text in design units. The canvas borrows its painter, style and ink cache. Partly
 * faded drawings go through an offscreen layer, so overlapping pieces fade as one picture, while
 * simple pieces take their opacity directly. Symbols come from the style and are skipped when it
 * has none; the app icon's symbol is also centred by its visible ink, measured once per name.
 * Cards rely on order, as the shadow has an empty middle that the card's fill must cover.
 */
#include "Quillmark/UI/Tour/TourDrawingKit.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

// Clamps to 0 to 1 and flattens out at both ends, so movements start and stop softly: 0.25 gives
// 0.0625 * 2.5 = 0.156, and 0.5 gives 0.5.
double smoothstep(double x) {
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3 - 2 * c);
}

// Progress of a step that begins at `start`: 0 before it, 1 after it. With start 2 and duration
// 0.4, t 2.1 is a quarter of the way and gives 0.156. A duration of 0 or less becomes a plain
// switch, which also avoids dividing by zero.
double ease(double t, double start, double duration) {
    if (duration <= 0)
        return t >= start ? 1.0 : 0.0;
    return smoothstep((t - start) / duration);
}

// The points are start, control and end. The weights add up to 1; at t 0.5 they are 0.25, 0.5 and
// 0.25. t isn't clamped, so values outside 0 to 1 run past the ends.
QPointF quadraticPoint(const std::array<QPointF, 3>& points, double t) {
    const double u = 1 - t;
    return u * u * points[0] + 2 * u * t * points[1] + t * t * points[2];
}

// Traces a superellipse of exponent 5 (the power 0.4 is 2/5) with 240 short lines. On the diagonal
// a point reaches 0.707 to the power 0.4, about 0.87 of the half side, where an ellipse reaches
// 0.71.
QPainterPath squirclePath(const QRectF& rect) {
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    const double halfWidth = rect.width() / 2;
    const double halfHeight = rect.height() / 2;
    // pow of a negative number with a fractional exponent isn't a number, so the sign is taken off
    // first and put back.
    const auto bent = [](double value) { return std::copysign(std::pow(std::abs(value), 0.4), value); };
    QPainterPath path;
    path.moveTo(cx + halfWidth, cy);
    constexpr int steps = 240;
    for (int i = 1; i <= steps; ++i) {
        const double theta = 2 * std::numbers::pi * i / steps;
        path.lineTo(cx + halfWidth * bent(std::cos(theta)), cy + halfHeight * bent(std::sin(theta)));
    }
    path.closeSubpath();
    return path;
}

// Finds the box around the visible pixels and a visual centre, both as fractions of the image, so
// they hold at any drawn size. A null or blank image gives a default Ink.
Ink measureInk(const QImage& source) {
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return {};
    // Gives four bytes per pixel in a known layout, which reading the scan lines as QRgb needs.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    int minX = width;
    int maxX = -1;
    int minY = height;
    int maxY = -1;
    double weighted = 0;
    double total = 0;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const double alpha = qAlpha(line[x]) / 255.0;
            // Faint edge pixels don't count as ink: an alpha of 25 of 255 is skipped, 26 counts.
            if (alpha <= 0.1)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            weighted += (y + 0.5) * alpha;
            total += alpha;
        }
    }
    // No pixel passed the threshold; going on would divide by a total of zero.
    if (maxX < 0)
        return {};
    Ink ink;
    // The maxima are inclusive, hence the 1: ink in rows 20 to 59 of 100 gives top 0.2 and height
    // 0.4.
    ink.bounds = QRectF(double(minX) / width, double(minY) / height, double(maxX - minX + 1) / width,
                        double(maxY - minY + 1) / height);
    const double boxMiddle = ink.bounds.center().y();
    // Sideways the box's middle is used; vertically, the average of the box's middle and the ink's
    // centre of mass. A middle of 0.4 and a mass centre of 0.5 give 0.45, so a bottom-heavy symbol
    // is placed a little higher.
    ink.center = QPointF(ink.bounds.center().x(), (boxMiddle + weighted / total / height) / 2);
    return ink;
}

InkCache& InkCache::shared() {
    static InkCache cache;
    return cache;
}

// The name alone is the key, so `measure` must give the same result for a name each time. An empty
// Ink is kept as well, and a blank symbol isn't measured again.
Ink InkCache::ink(const std::string& name, const std::function<Ink()>& measure) {
    if (const auto found = entries_.find(name); found != entries_.end())
        return found->second;
    ++measurements_;
    return entries_.emplace(name, measure()).first->second;
}

namespace {

// Multiplies the colour's own alpha instead of replacing it: 0.5 faded by 0.5 gives 0.25.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(std::clamp(colour.alphaF() * alpha, 0.0, 1.0)));
    return colour;
}

} // namespace

// Keeps addresses of the painter, style and cache, so these must outlive the canvas.
TourCanvas::TourCanvas(QPainter& painter, const TourStyle& style, QSizeF design, InkCache& inks)
    : painter_(&painter), style_(&style), design_(design), inks_(&inks) {}

// The style's own font function wins. The fallback takes the size as pixels at 96 per inch and
// converts to points: 12 becomes 9.
QFont TourCanvas::font(double size, QFont::Weight weight, bool monospaced) const {
    if (style_->font)
        return style_->font(size, weight, monospaced);
    QFont font = monospaced ? QFont(QStringLiteral("monospace")) : QFont();
    font.setStyleHint(monospaced ? QFont::Monospace : QFont::SansSerif);
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

// Uses a layer only where it changes the picture: nothing is drawn at 0 or less, and from 1 up the
// drawing goes straight to the painter. `bounds` must enclose everything drawn, since a layer cuts
// off the rest.
void TourCanvas::withOpacity(double a, const QRectF& bounds, const std::function<void(TourCanvas&)>& draw) {
    if (a <= 0)
        return;
    QPainter& painter = *painter_;
    if (a >= 1 || !painter.isActive()) {
        draw(*this);
        return;
    }
    inLayer(a, bounds, draw);
}

// Draws at full strength into a transparent image and then puts that image down once at opacity a.
// Fading each shape by itself would let the lower ones show through the upper.
void TourCanvas::inLayer(double a, const QRectF& bounds, const std::function<void(TourCanvas&)>& draw) {
    QPainter& painter = *painter_;
    if (!painter.isActive()) {
        draw(*this);
        return;
    }
    const QTransform world = painter.worldTransform();
    // Mapped through the painter's transform and widened to whole units, so the image later lands
    // without resampling from a fractional position.
    const QRect area = world.mapRect(bounds).toAlignedRect();
    if (area.isEmpty())
        return;
    // Keeps layers sharp on dense screens: an area of 100 by 40 at ratio 1.5 gets an image of 150
    // by 60 pixels.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer(QSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        // The painter's own transform, then a shift by the area's corner: `draw` keeps using
        // design coordinates, and what would land at the area's top left lands at the image's
        // origin.
        layerPainter.setWorldTransform(world * QTransform::fromTranslate(-area.x(), -area.y()));
        TourCanvas inner(layerPainter, *style_, design_, *inks_);
        draw(inner);
    }
    painter.save();
    // The area already includes the transform, so it must not be applied a second time.
    painter.setWorldTransform(QTransform());
    // Multiplied into the present opacity, so nested fades add up: 0.5 inside 0.5 gives 0.25.
    painter.setOpacity(painter.opacity() * a);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

void TourCanvas::drawBackground() {
    QPainter& painter = *painter_;
    const double width = design_.width();
    const double height = design_.height();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors().quaternaryFill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 16, 16);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors().separator, 1));
    // The outline is centred 1 unit in, so its outer edge lies at 0.5, exactly where the fill
    // begins.
    painter.drawRoundedRect(QRectF(1, 1, width - 2, height - 2), 16, 16);
    painter.restore();
}

void TourCanvas::drawDashedRoute(const std::array<QPointF, 3>& points, const QColor& colour, double phase) {
    const QPointF p0 = points[0];
    const QPointF p1 = points[1];
    const QPointF p2 = points[2];
    QPainterPath path(p0);
    // The cubic with control points two thirds of the way to p1 is the same curve as the quadratic
    // one, so a point from quadraticPoint with these points lies on the route.
    path.cubicTo(p0 + 2.0 / 3.0 * (p1 - p0), p2 + 2.0 / 3.0 * (p1 - p2), p2);
    constexpr double lineWidth = 1.5;
    QPen pen(colour, lineWidth, Qt::CustomDashLine, Qt::RoundCap);
    // Qt counts dashes and their offset in line widths.
    pen.setDashPattern({2 / lineWidth, 5 / lineWidth});
    pen.setDashOffset(phase / lineWidth);
    QPainter& painter = *painter_;
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void TourCanvas::drawShadow(const QRectF& rect, double radius, double blur, QPointF offset, const QColor& colour) {
    if (blur <= 0 || colour.alphaF() <= 0)
        return;
    // A blurred rounded rect drawn as its rim only: four corner quarters with radial gradients and four sides with
    // linear ones, following a Gaussian edge from half the blur inside the outline to the blur outside it. The
    // shape's middle is left out, because the shape drawn over the shadow covers it.
    const QRectF shape = rect.translated(offset);
    // At most half the shorter side, where the corners meet and the shape is a capsule. The sides
    // mustn't be negative, or the clamp's range would be reversed.
    const double r = std::clamp(radius, 0.0, std::min(shape.width(), shape.height()) / 2);
    const double inner = blur / 2;
    const double reach = blur;
    const double sigma = blur / 2;
    constexpr int samples = 7;
    // The Gaussian edge, brought to exactly nothing at the blur's reach so the gradients' padded ends are clear.
    const double tail = 0.5 * std::erfc(reach / (sigma * std::numbers::sqrt2));
    const auto strength = [&](double outward) {
        const double edge = 0.5 * std::erfc(outward / (sigma * std::numbers::sqrt2));
        return withAlpha(colour, std::max(0.0, (edge - tail) / (1 - tail)));
    };
    // With a blur of 14 and a radius of at least 7, the gradient runs from -7 to 14, so the seven
    // stops lie 3.5 apart.
    const auto stops = [&](QGradient& gradient, double from, double span) {
        // `from` is where the gradient's 0 lies, as a distance outward from the outline; it runs over `span`.
        for (int i = 0; i < samples; ++i) {
            const double position = double(i) / (samples - 1);
            gradient.setColorAt(position, strength(from + position * span));
        }
    };
    QPainter& painter = *painter_;
    painter.save();
    painter.setPen(Qt::NoPen);
    const double outer = r + reach;
    const std::array<QPointF, 4> centres{
        QPointF(shape.left() + r, shape.top() + r), QPointF(shape.right() - r, shape.top() + r),
        QPointF(shape.right() - r, shape.bottom() - r), QPointF(shape.left() + r, shape.bottom() - r)};
    const std::array<QPointF, 4> directions{QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1)};
    for (std::size_t i = 0; i < 4; ++i) {
        QRadialGradient corner(centres[i], outer);
        // Distances below the outline's inner reach keep the inner strength (the gradient pads).
        const double start = std::max(0.0, r - inner);
        // The stops sit at the same distances from the outline as those of the sides, so corners
        // and sides meet without a seam. Radius 12 and blur 14 give stops from 5 to 26 around the
        // centre, which is -7 to 14 from the outline.
        for (int k = 0; k < samples; ++k) {
            const double distance = start + (outer - start) * k / (samples - 1);
            corner.setColorAt(distance / outer, strength(distance - r));
        }
        if (start > 0)
            corner.setColorAt(0, strength(start - r));
        const QPointF far = centres[i] + outer * directions[i];
        // `far` can lie left of or above the centre, which gives a negative size until normalized.
        // Beyond the gradient's radius the square takes the last stop, which is clear.
        painter.fillRect(QRectF(centres[i], far).normalized(), corner);
    }
    // Limited to the radius, so that the sides reach no deeper than the corner squares do.
    const double innerDepth = std::min(inner, r);
    const double left = shape.left() + r;
    const double right = shape.right() - r;
    const double top = shape.top() + r;
    const double bottom = shape.bottom() - r;
    // No straight stretch is left when the radius is half the width; the corners then cover that
    // side alone. The same goes for the height below.
    if (right > left) {
        QLinearGradient up(QPointF(0, shape.top() + innerDepth), QPointF(0, shape.top() - reach));
        stops(up, -innerDepth, innerDepth + reach);
        painter.fillRect(QRectF(left, shape.top() - reach, right - left, reach + innerDepth), up);
        QLinearGradient down(QPointF(0, shape.bottom() - innerDepth), QPointF(0, shape.bottom() + reach));
        stops(down, -innerDepth, innerDepth + reach);
        painter.fillRect(QRectF(left, shape.bottom() - innerDepth, right - left, reach + innerDepth), down);
    }
    if (bottom > top) {
        QLinearGradient leftward(QPointF(shape.left() + innerDepth, 0), QPointF(shape.left() - reach, 0));
        stops(leftward, -innerDepth, innerDepth + reach);
        painter.fillRect(QRectF(shape.left() - reach, top, reach + innerDepth, bottom - top), leftward);
        QLinearGradient rightward(QPointF(shape.right() - innerDepth, 0), QPointF(shape.right() + reach, 0));
        stops(rightward, -innerDepth, innerDepth + reach);
        painter.fillRect(QRectF(shape.right() - innerDepth, top, reach + innerDepth, bottom - top), rightward);
    }
    painter.restore();
}

// Sizes follow the rect's width, so the rect should be square: a side of 100 gives a shadow radius
// of 22.5, a blur of 12, a drop of 4 and a symbol 62 long.
void TourCanvas::drawAppIconTile(const QRectF& rect, double a) {
    if (a <= 0)
        return;
    QPainter& painter = *painter_;
    const QPainterPath path = squirclePath(rect);
    const double side = rect.width();
    // The shadow falls below the tile.
    // The shadow of a superellipse is close enough to that of a rounded square of the same size.
    drawShadow(rect, 0.225 * side, 0.12 * side, QPointF(0, 0.04 * side), QColor::fromRgbF(0, 0, 0, float(0.18 * a)));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, float(a)));
    painter.drawPath(path);
    QLinearGradient face(rect.topLeft(), rect.bottomLeft());
    face.setColorAt(0, QColor::fromRgbF(1.0f, 0.62f, 0.24f, float(a)));
    face.setColorAt(1, QColor::fromRgbF(0.93f, 0.30f, 0.27f, float(a)));
    painter.setBrush(face);
    painter.drawPath(path);
    painter.restore();
    drawInkCenteredSymbol("chevron.left.forwardslash.chevron.right", rect, 0.62 * side, a);
}

// Scales the symbol until the longer side of its ink measures `size`, then puts the ink's visual
// centre on the rect's centre. An image of 80 by 64 with ink of 64 by 32 and a size of 32 is drawn
// at half scale, 40 by 32.
void TourCanvas::drawInkCenteredSymbol(std::string_view name, const QRectF& rect, double size, double opacity) {
    if (style_->symbols == nullptr || opacity <= 0)
        return;
    const TourSymbols& symbols = *style_->symbols;
    // A fixed look, whatever the drawn size, because the cache knows the symbol by name only.
    const SymbolLook look{64, QFont::DemiBold, Qt::white, {}};
    const auto imageSize = symbols.imageSize(name, look);
    if (!imageSize || imageSize->isEmpty())
        return;
    const Ink ink = inks_->ink(std::string(name), [&] {
        const QSize pixels(int(imageSize->width() * 2), int(imageSize->height() * 2));
        if (pixels.width() < 1 || pixels.height() < 1)
            return Ink{};
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        symbols.paint(imagePainter, name, QRectF(QPointF(0, 0), QSizeF(pixels)), look);
        // Painting must be finished before the image is read.
        imagePainter.end();
        return measureInk(image);
    });
    const double inkWidth = ink.bounds.width() * imageSize->width();
    const double inkHeight = ink.bounds.height() * imageSize->height();
    const double longer = std::max(inkWidth, inkHeight);
    // A blank symbol has no ink to scale by; this also keeps the division below from zero.
    if (longer <= 0)
        return;
    const double scale = size / longer;
    const QSizeF drawn = *imageSize * scale;
    const QPointF origin(rect.center().x() - ink.center.x() * drawn.width(),
                         rect.center().y() - ink.center.y() * drawn.height());
    QPainter& painter = *painter_;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    symbols.paint(painter, name, QRectF(origin, drawn), look);
    painter.restore();
}

// Fits the symbol's whole image, not its ink, into the rect, keeping its proportions and scaling
// up or down: 20 by 10 in a rect of 12 by 12 becomes 12 by 6, centred. `fraction` is the opacity.
void TourCanvas::fitSymbol(std::string_view name, const QRectF& rect, const SymbolLook& look, double fraction) {
    if (style_->symbols == nullptr || fraction <= 0)
        return;
    const auto size = style_->symbols->imageSize(name, look);
    if (!size || size->isEmpty())
        return;
    const double scale = std::min(rect.width() / size->width(), rect.height() / size->height());
    const QSizeF drawn = *size * scale;
    const QRectF box(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    QPainter& painter = *painter_;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(fraction, 1.0));
    style_->symbols->paint(painter, name, box, look);
    painter.restore();
}

void TourCanvas::drawSymbolPill(std::string_view name, const QColor& colour, QPointF centre, double a) {
    if (a <= 0)
        return;
    QPainter& painter = *painter_;
    const QRectF capsule(centre.x() - 13, centre.y() - 9, 26, 18);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(colour, a));
    painter.drawRoundedRect(capsule, 9, 9);
    painter.restore();
    // The insets leave the symbol a box of 12 by 10 inside the capsule of 26 by 18.
    fitSymbol(name, capsule.adjusted(7, 4, -7, -4), SymbolLook{10, QFont::DemiBold, Qt::white, {}}, a);
}

void TourCanvas::drawDoneBadge(const QRectF& rect) {
    QPainter& painter = *painter_;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors().controlBackground);
    // A rim 1.5 wide in the background colour sets the badge apart from whatever lies behind it.
    painter.drawEllipse(rect.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.restore();
    fitSymbol("checkmark.circle.fill", rect, SymbolLook{rect.height(), QFont::Bold, Qt::white, colors().green});
}

void TourCanvas::drawCard(const QRectF& rect, double radius) {
    // Must come before the fill, which covers the shadow's empty middle.
    drawShadow(rect, radius, 14, QPointF(0, 4), QColor::fromRgbF(0, 0, 0, 0.12f));
    QPainter& painter = *painter_;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors().controlBackground);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors().separator, 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

// Fades shadow, fill and outline as one, so the shadow's inner rim doesn't show through a
// half-clear card.
void TourCanvas::drawFadedCard(const QRectF& rect, double radius, double opacity) {
    // The layer holds the shadow too: 14 of blur below a 4-unit drop.
    withOpacity(opacity, rect.adjusted(-16, -16, 16, 20), [&](TourCanvas& canvas) { canvas.drawCard(rect, radius); });
}

// Rounded up to a whole unit, so a box sized by it isn't too narrow. It measures the proportional
// font, not the monospaced one.
double TourCanvas::textWidth(const QString& text, double size, QFont::Weight weight) const {
    if (text.isEmpty())
        return 0;
    // Measuring for the painter's device, as drawText does, keeps the two widths in agreement.
    const QFontMetricsF metrics(font(size, weight), painter_->device());
    return std::ceil(metrics.horizontalAdvance(text));
}

// `at` gives the line's vertical middle, and its left end or its centre according to the anchor.
void TourCanvas::drawText(const QString& text, QPointF at, const TextLook& look, TextAnchor anchor, double opacity) {
    if (opacity <= 0 || text.isEmpty())
        return;
    QPainter& painter = *painter_;
    const QFont textFont = font(look.size, look.weight, look.monospaced);
    const QFontMetricsF metrics(textFont, painter.device());
    const double width = metrics.horizontalAdvance(text);
    const double left = anchor == TextAnchor::centre ? at.x() - width / 2 : at.x();
    const double top = at.y() - metrics.height() / 2;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.setFont(textFont);
    painter.setPen(look.colour);
    // QPainter places text by its baseline: with a height of 14 and an ascent of 11, a middle of
    // 23 gives top 16 and baseline 27.
    painter.drawText(QPointF(left, top + metrics.ascent()), text);
    painter.restore();
}

} // namespace qm

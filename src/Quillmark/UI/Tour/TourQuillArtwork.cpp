/*
 * Paints one frame of a looping scene purely from the time t, keeping nothing between frames.
 * drawScene works from back to front: waves, glow and dashed routes first, then icons and labels,
 * with the moving pills and the check badges over them. The points that shape each dashed route
 * also go to quadraticPoint, which keeps a pill on its line. The phases are timed to follow one
 * another and to be over before the 5.5 loop restarts.
 */
#include "Quillmark/UI/Tour/TourQuillArtwork.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

namespace {

constexpr QPointF glowCentre(300, 88);

QColor atAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

/// One wave, a row of humps 50 units long and 6 high, fading in over the first 170 units and out over the last 170:
/// a pen whose colour ramps, which erases the ends as a mask would without a layer to erase in.
void drawWave(QPainter& painter, double start, double baseline, double crest, double width, const QColor& colour) {
    QPainterPath path(QPointF(start, baseline));
    // Running one hump past the width keeps the right edge covered while the start shifts.
    for (double x = start; x < width + 50; x += 50)
        path.cubicTo(QPointF(x + 16, crest), QPointF(x + 34, crest), QPointF(x + 50, baseline));
    QLinearGradient ramp(QPointF(0, 0), QPointF(width, 0));
    QColor clear = colour;
    clear.setAlphaF(0);
    // A width of 680 puts the inner stops at 0.25 and 0.75; the cap at 0.5 keeps them from
    // crossing when the width is under 340.
    const double edge = std::min(170.0 / width, 0.5);
    ramp.setColorAt(0, clear);
    ramp.setColorAt(edge, colour);
    ramp.setColorAt(1 - edge, colour);
    ramp.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(ramp), 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

std::vector<std::array<QPointF, 3>> TourQuillArtwork::routes() const {
    std::vector<std::array<QPointF, 3>> result;
    result.reserve(macs.size());
    for (const double y : macs) {
        // The control's y is the midpoint of both ends, pushed 14 outwards: a Mac at 46 gets 67 -
        // 14 = 53, one at 130 gets 109 + 14 = 123.
        double control = 88;
        if (y < 88)
            control = (y + 88) / 2 - 14;
        else if (y > 88)
            control = (y + 88) / 2 + 14;
        result.push_back({QPointF(366, 88), QPointF(430, control), QPointF(476, y)});
    }
    return result;
}

void TourQuillArtwork::drawWaves(TourCanvas& canvas, double t) {
    const double width = canvas.design().width();
    const QColor accent = canvas.colors().accent;
    QPainter& painter = canvas.painter();
    // drawWave leaves its pen and brush set, so they are saved here for the caller.
    painter.save();
    // The front wave drifts right and the back one left, each one hump (50 units) per loop.
    drawWave(painter, std::fmod(t / 5.5 * 50, 50) - 100, 194, 188, width, atAlpha(accent, 0.3));
    // std::fmod keeps the sign of its first argument, so over a loop this start runs from -100
    // down to -150 and the front one from -100 up to -50; both stay left of the panel.
    drawWave(painter, std::fmod(-t / 5.5 * 50, 50) - 100, 208, 202, width, atAlpha(accent, 0.16));
    painter.restore();
}

void TourQuillArtwork::drawScene(TourCanvas& canvas, double t) const {
    const TourColors& colors = canvas.colors();
    QPainter& painter = canvas.painter();

    drawWaves(canvas, t);

    // The radius swings by about 3 around 86 and makes one full sine per loop, so it ends where it
    // began. The gradient shares it and reaches zero alpha exactly at the ellipse's edge.
    const double glow = 86 * (1 + 0.035 * std::sin(2 * std::numbers::pi * t / 5.5));
    QRadialGradient gradient(glowCentre, glow);
    gradient.setColorAt(0, atAlpha(colors.accent, 0.2));
    gradient.setColorAt(1, atAlpha(colors.accent, 0));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(glowCentre, glow, glow);
    painter.restore();

    // The dash period of 7 divides the 77 units the phase moves in a loop, so the dashes loop seamlessly.
    const double phase = -14 * t;
    canvas.drawDashedRoute(inbound, colors.tertiaryLabel, phase);
    const auto macRoutes = routes();
    for (const auto& route : macRoutes)
        canvas.drawDashedRoute(route, colors.tertiaryLabel, phase);

    canvas.drawAppIconTile(QRectF(68, 52, 72, 72), 1);
    canvas.drawText(QStringLiteral("Your Xcode project"), QPointF(104, 150), {12, QFont::Medium, colors.secondaryLabel},
                    TourCanvas::TextAnchor::centre);
    if (!canvas.style().appIcon.isNull())
        painter.drawImage(QRectF(222, 10, 156, 156), canvas.style().appIcon);
    canvas.drawText(QStringLiteral("Quillmark"), QPointF(300, 166), {12, QFont::DemiBold, colors.label},
                    TourCanvas::TextAnchor::centre);

    const double build = ease(t, 0.3, 1);
    // The pill exists only between 0.3 and 1.3. Its opacity is full from a progress of 1/6 to 3/4,
    // then drops: at 0.9 it is 4 * 0.1 = 0.4.
    if (build > 0 && build < 1)
        canvas.drawSymbolPill("hammer.fill", colors.orange, quadraticPoint(inbound, build),
                              std::min(6 * build, 1.0) * std::min(4 * (1 - build), 1.0));

    // Stays 1 until 5.05 and reaches 0 at 5.45, so the checks are gone when t wraps to 0.
    const double fade = 1 - ease(t, 5.05, 0.4);
    for (std::size_t i = 0; i < macs.size(); ++i) {
        const double y = macs[i];
        // Three Macs give departures at 1.5, 1.82 and 2.14, the first 0.2 after the build lands. A
        // check is complete 1.1 after its departure, so a ninth Mac's, at 5.16, would still be
        // growing when the fade starts.
        const double leaves = 1.5 + 0.32 * double(i);
        const double update = ease(t, leaves, 0.9);
        if (update > 0 && update < 1)
            canvas.drawSymbolPill("arrow.down", colors.accent, quadraticPoint(macRoutes[i], update),
                                  std::min(6 * update, 1.0) * std::min(5 * (1 - update), 1.0));
        canvas.fitSymbol("laptopcomputer", QRectF(482, y - 15, 48, 30),
                         SymbolLook{30, QFont::Normal, colors.secondaryLabel, {}});
        // Starts 0.05 before the update's end, so the two overlap briefly. The radius below
        // derives from this product, so the badge also shrinks as it fades out.
        const double check = ease(t, leaves + 0.85, 0.25) * fade;
        if (check > 0) {
            // A disc on the laptop's top-right corner, growing from radius 4.8 to 8 as it fades in.
            const double radius = 8 * (0.6 + 0.4 * check);
            const QRectF badge(528 - radius, y - 11 - radius, 2 * radius, 2 * radius);
            canvas.withOpacity(check, badge.adjusted(-3, -3, 3, 3),
                               [&](TourCanvas& layer) { layer.drawDoneBadge(badge); });
        }
    }
    canvas.drawText(QStringLiteral("Your users' Macs"), QPointF(506, 166), {12, QFont::Medium, colors.secondaryLabel},
                    TourCanvas::TextAnchor::centre);
}

} // namespace qm

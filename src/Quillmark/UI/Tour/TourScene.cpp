/*
 * Maps elapsed seconds to a moment in a scene's loop and paints that moment, scaled to the view.
 */
#include "Quillmark/UI/Tour/TourScene.hpp"

#include <QPainter>

#include <cmath>

namespace qm {

double artworkLoopTime(const TourScene& scene, double secondsSinceStart, bool reduceMotion) {
    if (reduceMotion)
        return scene.settleTime();
    const double loop = scene.loopDuration();
    // A remainder by zero would be NaN and spread into every coordinate.
    if (loop <= 0)
        return 0;
    const double t = std::fmod(secondsSinceStart, loop);
    // std::fmod keeps the sign of its first argument: in a loop of 6, -1 stays -1 and becomes 5
    // here.
    return t < 0 ? t + loop : t;
}

void drawTourFrame(QPainter& painter, const TourScene& scene, const TourStyle& style, QSizeF design, double width,
                   double t, InkCache& inks) {
    if (width <= 0 || design.width() <= 0)
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const double scale = width / design.width();
    painter.scale(scale, scale);
    TourCanvas canvas(painter, style, design, inks);
    scene.drawScene(canvas, t);
    painter.restore();
}

} // namespace qm

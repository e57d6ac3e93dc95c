#pragma once

#include "Quillmark/UI/Tour/TourDrawingKit.hpp"

#include <QSizeF>

class QPainter;

namespace qm {

/// One looping illustration of the welcome tour, drawn in code: a pure function of the loop time, so any moment
/// can be drawn at any time and the loop wraps without bookkeeping.
class TourScene {
public:
    virtual ~TourScene() = default;

    /// The length of one loop, in seconds.
    virtual double loopDuration() const { return 6; }
    /// The moment of the loop shown as the still picture: everything the scene builds up is on screen.
    virtual double settleTime() const { return loopDuration() - 1; }
    /// Draws the picture at loop time t, in design units (origin at the top left, y down).
    virtual void drawScene(TourCanvas& canvas, double t) const = 0;
};

/// The loop time a frame shows: the still picture when motion is to be reduced, else the time since the loop
/// started, wrapped into the loop.
double artworkLoopTime(const TourScene& scene, double secondsSinceStart, bool reduceMotion);

/// Draws one frame of the scene at loop time t into a view `width` wide, scaled uniformly from the design size
/// (design point (0, 0) at the view's top-left corner). A width of 0 or less draws nothing.
void drawTourFrame(QPainter& painter, const TourScene& scene, const TourStyle& style, QSizeF design, double width,
                   double t, InkCache& inks = InkCache::shared());

} // namespace qm

#pragma once

#include "Quillmark/UI/Tour/TourScene.hpp"

#include <QPointF>

#include <array>
#include <vector>

namespace qm {

/// The welcome page's picture: the user's Xcode project on the left, Quillmark glowing in the middle, three of the
/// users' Macs on the right. A build travels from the project into Quillmark, then updates travel one after another
/// to the Macs, and each Mac gets a check when its update lands; two faint waves drift along the bottom.
class TourQuillArtwork final : public TourScene {
public:
    /// The vertical centres of the Macs: one Mac, route, update and check per entry.
    std::vector<double> macs{46, 88, 130};
    /// The build's route (start, control, end): straight from the project tile to Quillmark's icon.
    std::array<QPointF, 3> inbound{QPointF(140, 88), QPointF(188, 88), QPointF(234, 88)};

    /// One route per Mac; the outer ones bow 14 units away from the middle, a Mac at y = 88 gets a straight one.
    std::vector<std::array<QPointF, 3>> routes() const;

    double loopDuration() const override { return 5.5; }
    double settleTime() const override { return 4.2; }
    void drawScene(TourCanvas& canvas, double t) const override;

    /// The two waves along the bottom edge, fading out towards both sides.
    static void drawWaves(TourCanvas& canvas, double t);
};

} // namespace qm

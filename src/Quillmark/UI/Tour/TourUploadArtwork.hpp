#pragma once

#include "Quillmark/UI/Tour/TourScene.hpp"

#include <QPointF>
#include <QRectF>

#include <array>

namespace qm {

/// The upload page's picture: one release of the sample app Fennel going onto the user's own host. A card lists the
/// release's three files under two numbered steps; the two archives and then the feed fly one by one into three
/// slots of a "Your host" card, each file gets a check when it lands, and "Fennel 1.4 is live" fades in under it.
class TourUploadArtwork final : public TourScene {
public:
    struct Flight {
        int row = 0;      ///< the file row the flight carries
        double start = 0; ///< the loop time at which it leaves the card
    };
    /// Flight i carries file row i into slot i; exactly three.
    std::array<Flight, 3> flights{{{0, 0.5}, {1, 0.8}, {2, 2.1}}};

    double loopDuration() const override { return 7; }
    double settleTime() const override { return 5.8; }
    void drawScene(TourCanvas& canvas, double t) const override;

    /// Where flight i is at loop time t along its path, from 0 to 1.
    double flight(std::size_t i, double t) const;
    /// How far file i has landed (its check and its slot's brightness), faded at the end of the loop.
    double landed(std::size_t i, double t) const;
    /// The centre of a file in flight i at path position p: on the curve from its row to its slot.
    QPointF flightPoint(std::size_t i, double p) const;
    /// The "is live" badge's rect at loop time t (it rises 6 units as it fades in), for a text `textWidth` wide.
    static QRectF liveBadgeRect(double live, double textWidth);

    /// A number in a tinted disc.
    static void drawStepNumber(TourCanvas& canvas, int number, QPointF centre);
    /// "Fennel 1.4 is live" in a green capsule with a seal.
    static void drawLiveBadge(TourCanvas& canvas, const QRectF& rect);
};

} // namespace qm

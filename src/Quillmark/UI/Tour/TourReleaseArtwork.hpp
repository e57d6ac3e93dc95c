#pragma once

#include "Quillmark/UI/Tour/TourScene.hpp"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <string>
#include <vector>

namespace qm {

/// The release page's picture: one release of the sample app Fennel. "Release 1.4" is pressed, the version changes
/// from 1.3 (26) to 1.4 (27), a progress line runs through build, notarization and signing while a bubble says
/// Apple is checking, and a result card lights up with the three files a release produces.
class TourReleaseArtwork final : public TourScene {
public:
    struct Node {
        double x = 0;                   ///< the node's horizontal centre on the track
        std::string symbol;             ///< the symbol in the disc
        std::vector<std::string> label; ///< caption lines under the node
    };
    std::vector<Node> nodes{
        {218, "hammer.fill", {"Build"}},
        {300, "checkmark.seal.fill", {"Notarize", "with Apple"}},
        {382, "signature", {"Sign and", "package"}},
    };

    double loopDuration() const override { return 7.5; }
    double settleTime() const override { return 6.4; }
    void drawScene(TourCanvas& canvas, double t) const override;

    /// The head of the timeline at loop time t, from 0 to 1: to Notarize, creeping to Sign, then to the end.
    static double progress(double t);
    /// How far a node at x is filled at loop time t: a linear ramp over the twelfth of the track after the head
    /// reaches it, faded at the end of the loop.
    static double reached(double x, double t);

    /// A ring on the track that fills with the tint as it is reached, its symbol turning from grey to white.
    static void drawTimelineNode(TourCanvas& canvas, const std::string& symbol, const QColor& tint, QPointF centre,
                                 double radius, double reached);
    /// "Apple is checking…" in a small capsule.
    static void drawCheckingBubble(TourCanvas& canvas, const QRectF& rect);
};

} // namespace qm

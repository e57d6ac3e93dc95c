#pragma once

#include "Quillmark/UI/Tour/TourScene.hpp"

#include <QRectF>

namespace qm {

/// The last tour page's picture: a piece of the sample app Fennel's Info.plist as a diff. Three unchanged lines stay
/// grey while four added lines (the feed address and the public update key) come in one after another in green;
/// then a bar "Backed up · Undo anytime" rises in under the card.
class TourDiffArtwork final : public TourScene {
public:
    double loopDuration() const override { return 6.5; }
    double settleTime() const override { return 5.4; }
    void drawScene(TourCanvas& canvas, double t) const override;

    /// The bar under the card: a capsule with an undo arrow and its text.
    static void drawBackupBar(TourCanvas& canvas, const QRectF& rect);
};

} // namespace qm

#pragma once

#include "Quillmark/UI/Tour/WelcomeTourArtwork.hpp"
#include "Quillmark/UI/Tour/WelcomeTourContent.hpp"

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class QBoxLayout;

namespace qm {

/// The complete view of one tour page, built afresh on every visit (so its illustration starts over): the
/// illustration, the title and body, and the welcome page's chips or the last page's feature rows, in a centred
/// column inside a scrolling page.
std::unique_ptr<QWidget> makeTourPage(WelcomeTourPage page, const TourMotion& motion);

/// The illustration of a page, at its design size and with its accessibility label.
std::unique_ptr<WelcomeTourArtwork> makeTourArtwork(const TourArtworkSpec& spec, const TourMotion& motion);
/// A capsule with a check and a short text (the welcome page's "No account", …).
QWidget* makeTourChip(const std::string& text);
/// One row of the last page: a tinted symbol badge beside a heading and its text.
QWidget* makeTourFeatureRow(const TourFeature& feature);

} // namespace qm

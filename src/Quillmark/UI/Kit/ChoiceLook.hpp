#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QColor>
#include <QPalette>

namespace qm::kit {

/// The least contrast that tells a control's state apart (WCAG's 3:1 for what isn't text): the chosen segment from
/// the others.
inline constexpr double stateContrast = 3.0;

/// How one choice out of a few shows which is chosen, in a palette, on the ground the unchosen ones lie on (a
/// segmented control's track, a list's card): the chosen one filled with the accent, taken towards black or white as
/// far as it must for its title to read on it and for the fill to stand `stateContrast` apart from the ground, so the
/// choice shows to someone who can't tell the accent's hue; every title as the screen shows it (whole 8-bit colours)
/// standing `textContrast` apart from what it is drawn on.
struct ChoiceLook {
    QColor ground;     ///< under the unchosen choices, opaque
    QColor text;       ///< an unchosen title (the secondary text colour, readable on the ground)
    QColor chosenFill; ///< under the chosen one
    QColor chosenText; ///< the chosen one's title and whatever else it shows
    QColor disabledChosenFill;
};

/// The look of a choice on `ground` (opaque) in `palette`.
ChoiceLook choiceLook(const QPalette& palette, const QColor& ground);

/// A fill as it shows over the window of `palette`, opaque: the ground of a choice drawn on a faint fill.
QColor opaqueFill(const Shade& fill, const QPalette& palette);
/// A segmented control's track in `palette`: the primary colour at 7% over the window, made opaque so the titles on
/// it read the same on the window and inside a card.
QColor segmentTrack(const QPalette& palette);

} // namespace qm::kit

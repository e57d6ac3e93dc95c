#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <functional>

class QWidget;

namespace qm::kit {

/// Runs `apply` now and again after every change of `widget`'s palette (light and dark, and a switch between them
/// while the app runs), so a colour worked out from the palette stays true. Setting a follower of the same `name`
/// again replaces it; it goes with the widget.
void followPalette(QWidget& widget, const char* name, std::function<void()> apply);
/// Ends `widget`'s follower `name`, if it has one.
void stopFollowingPalette(QWidget& widget, const char* name);

/// Draws `widget`'s text (its foreground role) in `tone` as text (`textColor` of the application's palette),
/// worked out again after every palette change. Set it again to change the tone.
void setTextTone(QWidget& widget, Tone tone);

} // namespace qm::kit

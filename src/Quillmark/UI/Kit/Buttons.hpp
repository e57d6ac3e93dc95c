#pragma once

class QAbstractButton;
class QPushButton;

namespace qm::kit {

/// Draws a push button in the filled accent style of a card's or sheet's main action (white text on the accent
/// colour), following changes of the application palette; `false` gives it the plain look back.
void setProminent(QPushButton& button, bool prominent);
/// Whether the button has the prominent look.
bool isProminent(const QPushButton& button);
/// The small control size: 11-point text and a compact height, for buttons inside cards.
void setSmallControl(QAbstractButton& button);

} // namespace qm::kit

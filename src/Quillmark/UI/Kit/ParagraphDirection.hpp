#pragma once

#include <QString>

class QLabel;
class QPainter;
class QTextDocument;
class QWidget;

namespace qm::kit {

// Our texts are English sentences that may hold a name in any script. Each paragraph is laid out in its widget's
// layout direction, the window's: Qt would take it from the first strong letter, even one inside an isolated name,
// and set "Tally 2.4 is live" with a Hebrew name right-aligned with its full stop in front.

/// Lays every paragraph of `document` out in `widget`'s layout direction, now and whenever that changes.
void followLayoutDirection(QWidget& widget, QTextDocument& document);

/// Draws `label`'s plain text on one line, in its layout direction, where Qt's label would draw it.
void drawOneLine(QLabel& label, QPainter& painter, const QString& text);

} // namespace qm::kit

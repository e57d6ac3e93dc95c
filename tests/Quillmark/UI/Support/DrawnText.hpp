#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace qm::testing {

/// One piece of text a widget draws: the characters of one run of one direction and font, in their stored order,
/// where its baseline starts and how far it reaches, in the widget's coordinates, how far it reaches above and below
/// its baseline, and the colour it is drawn in (the painter's opacity multiplied in) with its font.
struct DrawnRun {
    QString text;
    QPointF at;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    QColor colour;
    QFont font;
};

/// `text` without its direction controls (embeddings, overrides, isolates and marks), which draw nothing.
QString withoutDirectionControls(const QString& text);

/// Every piece of text `widget` and its children draw, in drawing order, from a recording of their painting.
std::vector<DrawnRun> drawnRuns(QWidget& widget);
/// The pieces of text `widget` draws itself, its children left out.
std::vector<DrawnRun> ownDrawnRuns(QWidget& widget);

/// One line of text as it is drawn: its characters from left to right (UTF-8, direction controls left out), and
/// where it starts and ends.
struct DrawnLine {
    std::string text;
    qreal left = 0;
    qreal right = 0;
    /// The stored characters of the leftmost run, direction controls left out.
    QString leftmostRun;
};

/// The lines `widget` draws, top to bottom (runs on one baseline make a line).
std::vector<DrawnLine> drawnLines(QWidget& widget);

} // namespace qm::testing

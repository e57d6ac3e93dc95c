#pragma once

#include "Quillmark/UI/Tour/TourDrawingKit.hpp"

class QWidget;

namespace qm {

/// The colours, fonts, symbols and the program's own icon a tour illustration draws with in this widget's palette,
/// so the pictures follow the light or dark appearance and the accent colour.
TourStyle tourStyleFor(const QWidget& widget);

} // namespace qm

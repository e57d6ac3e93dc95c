#pragma once

#include <QFont>

namespace qm::kit {

/// The weights the screens use.
enum class Weight { regular, medium, semibold, bold, heavy };

/// The one font helper. Sizes are design points, and one design point is one device-independent pixel, so a
/// 13-point label is 13 pixels high on a standard screen whatever the desktop's font DPI says.
QFont systemFont(double size, Weight weight = Weight::regular);
QFont monospacedFont(double size, Weight weight = Weight::regular);

} // namespace qm::kit

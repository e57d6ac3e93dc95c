#pragma once

#include <QColor>

#include <string_view>

class QLabel;
class QWidget;

namespace qm::kit {

/// A green "checkmark.circle.fill" ("Done") or an orange "exclamationmark.circle.fill" ("Needs attention") at the
/// given size (callers use 12, 13 and 15); it never stretches or shrinks.
QLabel* statusBadge(bool done, double size);
/// A 22-point numbered circle: white on the accent colour when filled, the accent colour on a faint accent disc
/// otherwise. The colours are taken when it is made.
QWidget* stepNumberBadge(int number, bool filled);
/// A square of `side` points (callers use 30) with a faint disc of `tint` and the tinted symbol at half the side.
QWidget* symbolBadge(std::string_view symbol, const QColor& tint, double side);

} // namespace qm::kit

#pragma once

#include <filesystem>
#include <string>

class QWidget;

namespace qm::testing {

/// Saves `widget.grab()` as <build>/screenshots/<name>.png for people to look at, and answers its path.
/// Tests never compare these pictures; a failed save fails the calling test.
std::filesystem::path saveScreenshot(QWidget& widget, const std::string& name);

} // namespace qm::testing

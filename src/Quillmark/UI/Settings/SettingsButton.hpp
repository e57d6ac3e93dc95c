#pragma once

#include <QString>

class QPushButton;

namespace qm {

/// A pane's push button: the title as an action title, named for tests, never the window's default button (Return
/// belongs to the text fields and sheets).
QPushButton* settingsButton(const QString& title, const char* objectName);

} // namespace qm

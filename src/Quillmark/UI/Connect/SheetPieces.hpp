#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace qm::connect {

// The buttons and small pieces the connect flow's sheets share.

/// The confirming button of a sheet or card: accent-coloured, large, chosen by Return.
QPushButton* defaultButton(const QString& title, const char* objectName);
/// A large plain button; Escape closes the sheet whatever it holds.
QPushButton* cancelButton(const QString& title, const char* objectName);
/// A plain button of the regular size.
QPushButton* plainButton(const QString& title, const char* objectName);
/// A borderless button whose title is drawn in `tone` at `size` points, medium weight.
QPushButton* linkButton(const QString& title, kit::Tone tone, double size, const char* objectName);
/// An empty widget that takes whatever room a row has left.
QWidget* flexibleSpace();
/// A thin horizontal line.
QWidget* separatorLine();

} // namespace qm::connect

#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls App Settings and Add Track are made of, each built the same way everywhere in them.
namespace qm::appsettings {

/// A push button of the regular size.
QPushButton* plainButton(const QString& title, const char* objectName);
/// The sheet's confirming button: accent-coloured, chosen by Return.
QPushButton* prominentButton(const QString& title, const char* objectName);
/// A borderless button whose title is drawn in `tone`.
QPushButton* linkButton(const QString& title, const char* objectName, kit::Tone tone = kit::Tone::accent,
                        double size = 13);
/// A borderless button showing only a symbol, with its help text.
QPushButton* symbolButton(std::string_view symbol, const QString& help, const char* objectName);
/// A one-line text field with its accessible name.
QLineEdit* textField(const QString& accessibleName, const char* objectName);
/// A pop-up picker.
QComboBox* popUp(const QString& accessibleName, const char* objectName);
/// One entry of a pop-up picker: what it shows, what it stands for, whether it can be picked.
struct PickerOption {
    std::string label;
    std::string value;
    bool selectable = true;
    bool operator==(const PickerOption&) const = default;
};
/// Puts the options in the picker (only when they changed) and shows `current` chosen (nothing when no option
/// stands for it), without telling the picker's listeners.
/// Pickable options whose titles are their values.
std::vector<PickerOption> plainOptions(const std::vector<std::string>& names);
/// `control` at its own width at the leading edge of a row that fills the form's column.
QWidget* naturalSize(QWidget* control);
void setPickerOptions(QComboBox& picker, const std::vector<PickerOption>& options, const std::string& current);
/// The value of the option at `index`.
std::string pickerValue(const QComboBox& picker, int index);
/// Sets a field's text unless it already holds it, so typing keeps its cursor.
void setFieldText(QLineEdit& field, const std::string& text);
/// A switch with its title.
QCheckBox* switchBox(const QString& title, const char* objectName);
/// A label in the form's label column.
QLabel* formLabel(const QString& text);
/// Secondary text that can be selected and copied.
QLabel* selectableValue(const char* objectName);
/// A thin horizontal line across the sheet.
QWidget* dividerLine();
/// The small capsule "Locked" with its lock that stands beside a value that can't change any more.
QWidget* lockedBadge();

} // namespace qm::appsettings

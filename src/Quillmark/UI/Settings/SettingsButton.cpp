/*
 * Builds a regular-size push button with auto-default off, since a focused auto-default button in
 * a dialog is pressed by Return.
 */
#include "Quillmark/UI/Settings/SettingsButton.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QPushButton>

namespace qm {

QPushButton* settingsButton(const QString& title, const char* objectName) {
    auto* button = kit::pushButton(title, kit::ControlSize::regular);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

} // namespace qm

#include "Quillmark/UI/Settings/SettingsButton.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"

#include <QPushButton>

namespace qm {

QPushButton* settingsButton(const QString& title, const char* objectName) {
    auto* button = new QPushButton(kit::actionTitle(title));
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

} // namespace qm

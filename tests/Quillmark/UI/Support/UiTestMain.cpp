#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/ReturnKey.hpp"

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

// UI tests run without a display unless the caller chose a platform (xvfb-run sets "xcb" for the window-size
// checks). Animations and the desktop's reduced-motion wish are left to the tests that care.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    // As the program does at start: what assistive tools are told is part of what the tests check.
    qm::kit::installKitAccessibility();
    qm::kit::keepTextReadable();
    qm::kit::installReturnKey();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

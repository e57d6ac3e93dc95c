// A modal window stays in front of the window it blocks: when a window manager hands the blocked window the focus
// (a click on its title bar under twm raises it over its own sheet), the sheet comes back in front.
#include "Quillmark/UI/Presentation/ModalStacking.hpp"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ModalStackingTest, AWindowItsSheetBlocksBringsTheSheetBackInFront) {
    kit::ModalStacking stacking;
    QWidget window;
    window.resize(600, 400);
    window.show();
    QWidget other;
    other.show();
    QDialog sheet(&window);
    sheet.open();
    ASSERT_EQ(sheet.windowModality(), Qt::WindowModal);

    EXPECT_EQ(kit::ModalStacking::blockerOf(window), &sheet);
    EXPECT_EQ(kit::ModalStacking::blockerOf(other), nullptr) << "a window-modal sheet blocks its own window only";
    EXPECT_EQ(kit::ModalStacking::blockerOf(sheet), nullptr);

    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &sheet) << "the sheet is in front again";

    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other) << "a window the sheet doesn't block keeps the focus";

    sheet.reject();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

// The main window's sheet still blocks it, and comes forward for it, after the Settings window opened a sheet of its
// own: the sheet opened last is not the only one.
TEST(ModalStackingTest, EachWindowKeepsItsSheetWhileAnotherWindowHasOne) {
    kit::ModalStacking stacking;
    QWidget window;
    window.show();
    QWidget settings;
    settings.show();
    QDialog sheet(&window);
    sheet.open();
    QDialog sheetOfSheet(&sheet);
    sheetOfSheet.open();
    QDialog settingsSheet(&settings);
    settingsSheet.open();

    EXPECT_EQ(kit::ModalStacking::blockerOf(window), &sheetOfSheet) << "the sheet in front of its sheets";
    EXPECT_EQ(kit::ModalStacking::blockerOf(sheet), &sheetOfSheet);
    EXPECT_EQ(kit::ModalStacking::blockerOf(sheetOfSheet), nullptr);
    EXPECT_EQ(kit::ModalStacking::blockerOf(settings), &settingsSheet);
    EXPECT_EQ(kit::ModalStacking::blockerOf(settingsSheet), nullptr);

    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &sheetOfSheet);

    sheetOfSheet.reject();
    EXPECT_EQ(kit::ModalStacking::blockerOf(window), &sheet);
    settingsSheet.reject();
    sheet.reject();
}

TEST(ModalStackingTest, AnApplicationModalAlertBlocksEveryWindow) {
    kit::ModalStacking stacking;
    QWidget window;
    window.show();
    QDialog alert;
    alert.setWindowModality(Qt::ApplicationModal);
    alert.show();
    EXPECT_EQ(kit::ModalStacking::blockerOf(window), &alert);
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &alert);
    alert.hide();
}

} // namespace
} // namespace qm

// Sheets over windows no window manager frames: the window beneath is dimmed while its sheet shows.
#include "Quillmark/UI/Presentation/SheetBackdrop.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::kit {
namespace {

TEST(SheetBackdropTest, AnUnframedWindowIsDimmedWhileASheetOfItsShows) {
    // Xvfb without a window manager frames no window (this test runs there too); the offscreen platform gives every
    // window a frame, as a window manager does.
    SheetBackdrop backdrop;
    QWidget window;
    window.setGeometry(100, 80, 900, 600);
    auto* content = new QLabel(QStringLiteral("Content"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (!SheetBackdrop::isUnframed(window.frameGeometry(), window.geometry())) {
        QDialog framed(&window);
        framed.setWindowModality(Qt::WindowModal);
        framed.open();
        EXPECT_EQ(SheetBackdrop::shownLayer(window), nullptr) << "a framed window's sheet is its window manager's";
        return;
    }

    // Dialogs that aren't sheets leave the window as it is.
    QDialog modeless(&window);
    modeless.show();
    QDialog free;
    free.setWindowModality(Qt::WindowModal);
    free.show();
    EXPECT_EQ(SheetBackdrop::shownLayer(window), nullptr);
    modeless.hide();
    free.hide();

    auto* sheet = new QDialog(&window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->resize(400, 300);
    sheet->open();
    QWidget* layer = SheetBackdrop::shownLayer(window);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), window.rect());
    EXPECT_EQ(window.children().indexOf(layer), window.children().size() - 1) << "the layer lies over the content";
    EXPECT_TRUE(layer->geometry().contains(content->geometry()));
    window.resize(1000, 700);
    EXPECT_EQ(layer->geometry(), window.rect()) << "and follows the window's size";
    testing::saveScreenshot(window, "kit-sheet-backdrop");

    // A sheet of the sheet dims the sheet; the window stays dimmed beneath both.
    auto* inner = new QDialog(sheet);
    inner->setWindowModality(Qt::WindowModal);
    inner->open();
    EXPECT_NE(SheetBackdrop::shownLayer(*sheet), nullptr);
    inner->close();
    QApplication::processEvents();
    EXPECT_EQ(SheetBackdrop::shownLayer(*sheet), nullptr);
    EXPECT_NE(SheetBackdrop::shownLayer(window), nullptr);

    // Closed (and deleted) or deleted while it shows, the sheet takes the dimming with it.
    sheet->close();
    QApplication::processEvents();
    EXPECT_EQ(SheetBackdrop::shownLayer(window), nullptr);
    auto* deleted = new QDialog(&window);
    deleted->setWindowModality(Qt::WindowModal);
    deleted->open();
    EXPECT_NE(SheetBackdrop::shownLayer(window), nullptr);
    delete deleted;
    QApplication::processEvents();
    EXPECT_EQ(SheetBackdrop::shownLayer(window), nullptr);
}

} // namespace
} // namespace qm::kit

// The rule for every sheet: it lies inside its window's content area, below the window's menu bar. The window grows
// for a larger sheet where its screen has room (under Xvfb with a window manager) and takes back its size when the
// sheet goes; where the screen has none (the offscreen screen, a short one), the sheet is capped and its content
// scrolls above its buttons.
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Presentation/SheetFitting.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm::kit {
namespace {

/// A sheet of a fixed size whose content scrolls above a row of buttons, as the app's sheets are made.
class FixedSheet final : public QDialog {
public:
    FixedSheet(QWidget* parent, QSize size, int lines) : QDialog(parent) {
        setFixedSize(size);
        auto* root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 16);
        auto* column = scrollingColumn(*root, QMargins(20, 20, 20, 8), 8);
        for (int i = 0; i < lines; ++i)
            column->addWidget(new QLabel(QStringLiteral("Line %1 of what the sheet shows").arg(i + 1)));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        done = new QPushButton(QStringLiteral("Done"));
        buttons->addWidget(done);
        buttons->addSpacing(20);
        root->addLayout(buttons);
        setWindowModality(Qt::WindowModal);
    }
    QPushButton* done = nullptr;
};

QRect contentArea(const QMainWindow& window) {
    return window.geometry().adjusted(0, window.menuBar()->height(), 0, 0);
}

TEST(SheetPlacementTest, ASheetLargerThanItsWindowStaysInsideIt) {
    SheetPlacement placement;
    QMainWindow window;
    for (const char* menu : {"File", "Edit", "Window", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu));
    window.setCentralWidget(new QWidget);
    window.setMinimumSize(820, 600);
    window.resize(820, 600);
    window.move(40, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    const QRect free = window.screen()->availableGeometry();

    // History's size: taller than the window.
    auto* sheet = new FixedSheet(&window, QSize(700, 680), 40);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(QTest::qWaitFor([&] { return contentArea(window).contains(sheet->frameGeometry()); }, 2000))
        << "sheet " << sheet->frameGeometry().y() << "+" << sheet->frameGeometry().height() << ", content "
        << contentArea(window).y() << "+" << contentArea(window).height();
    const int frame = sheet->frameGeometry().height() - sheet->height();
    const bool roomToGrow =
        free.height() >= 680 + frame + window.menuBar()->height() + (window.frameGeometry().height() - window.height());
    if (roomToGrow) {
        EXPECT_EQ(sheet->size(), QSize(700, 680)) << "the window grew for the whole sheet";
        EXPECT_GT(window.height(), before.height());
    } else {
        EXPECT_LT(sheet->height(), 680) << "capped at the window";
    }
    for (const std::string& problem : testing::layoutProblems(*sheet))
        ADD_FAILURE() << problem;
    testing::saveScreenshot(window, "kit-sheet-placement-window");

    sheet->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == before.size(); }, 2000))
        << "the window takes back its size: " << window.width() << "x" << window.height();
}

// A sheet's size is measured before it has its width: wrapped text in its scrolling part comes out taller at the
// width it then gets. Where the window has room, the sheet grows to show it all instead of scrolling it.
TEST(SheetPlacementTest, WrappedTextASheetHasRoomForShowsWithoutScrolling) {
    SheetPlacement placement;
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QWidget);
    window.resize(820, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QDialog sheet(&window);
    sheet.setFixedWidth(420);
    auto* root = new QVBoxLayout(&sheet);
    auto* column = scrollingColumn(*root, QMargins(20, 20, 20, 8), 8);
    auto* text = new QLabel(QString::fromLatin1("Quillmark builds, notarizes, and signs the app. ").repeated(8));
    text->setWordWrap(true);
    column->addWidget(text);
    root->addWidget(new QPushButton(QStringLiteral("Done")));
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::processEvents();

    auto* area = sheet.findChild<SheetScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0)
        << "the sheet is " << sheet.height() << " tall and scrolls its text, in a window of " << window.height();
    EXPECT_TRUE(contentArea(window).contains(sheet.frameGeometry()));
}

} // namespace
} // namespace qm::kit

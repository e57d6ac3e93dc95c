// How a sheet fits its content and its room: the rules as tables, a sheet that grows while shown stays on its
// window, and a sheet taller than its screen scrolls with its buttons on screen.
#include "Quillmark/UI/Presentation/SheetFitting.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::kit {
namespace {

using testing::hostileNames;
using testing::layoutProblems;

// Checks the geometry of sheets at two levels. The table-like tests call fittedSheetSize(),
// sheetPosition() and roomForSheet() with plain sizes and rectangles, so their expected values can
// be worked out by hand and need no window. The others open real dialogs, change the height of
// their content, call fitSheetToContent() and then measure where the sheet or its buttons ended
// up. The tests share no state.
TEST(SheetFittingTest, ResizesOnlyToAUsableDifferentSize) {
    EXPECT_EQ(fittedSheetSize({400, 300}, {500, 300}), QSize(400, 300));
    EXPECT_EQ(fittedSheetSize({400, 300}, {400, 300}), std::nullopt);
    EXPECT_EQ(fittedSheetSize({0, 300}, {500, 300}), std::nullopt);
    EXPECT_EQ(fittedSheetSize({400, 0}, {500, 300}), std::nullopt);
}

// Each offset is half the difference between window and sheet. In the first row x is 100 + (1100 -
// 500) / 2 = 400 and y is 50 + (720 - 300) / 2 = 260. Only y is held at the window's edge: a sheet
// 800 high on a window 600 high would start at 50 - 100 = -50, so it gets 50 instead.
TEST(SheetFittingTest, ASheetSitsCentredOnItsWindowAndNeverAboveIt) {
    struct Case {
        QRect window;
        QSize sheet;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 50, 1100, 720}, {500, 300}, {400, 260}},
        {{100, 50, 1100, 720}, {500, 720}, {400, 50}},
        // Taller than its window: it hangs from the window's top, never above it.
        {{100, 50, 1100, 600}, {500, 800}, {400, 50}},
        // Wider: centred, reaching past both sides alike.
        {{0, 0, 400, 400}, {600, 200}, {-100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetPosition(c.window, c.sheet), c.expected) << c.sheet.width() << "x" << c.sheet.height();
}

// The sheet is centred, frame included, in what the window has left below its top 25 pixels. In
// the first row x is 100 + (820 - 504) / 2 = 258 and y is 85 + (575 - 322) / 2 = 211, rounded
// down.
TEST(SheetFittingTest, ASheetLiesInsideItsWindowWhichGrowsForItWhereTheScreenAllows) {
    // A window manager's frame: a title bar of 20, borders of 2.
    const QMargins frame(2, 20, 2, 2);
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char* what;
        QRect window;
        QSize sheet;
        QRect screen;
        SheetRoom expected;
    };
    // A sheet 680 high needs 680 + 22 for its frame + 25 = 727, the height the window grows to. On
    // the screen 800 high, the window's lower border leaves 800 - 2 - 727 = 71 for its top. On the
    // one 720 high, the window gets 720 - 22 = 698 and the sheet 698 - 25 - 22 = 651.
    const Case cases[] = {
        {"fits: nothing changes",
         {100, 60, 820, 600},
         {500, 300},
         screen,
         {{100, 60, 820, 600}, {500, 300}, {258, 211}}},
        {"taller: the window grows downwards",
         {100, 60, 820, 600},
         {700, 680},
         screen,
         {{100, 60, 820, 727}, {700, 680}, {158, 85}}},
        {"the window grows past the screen's bottom: it moves up",
         {100, 150, 820, 600},
         {700, 680},
         screen,
         {{100, 71, 820, 727}, {700, 680}, {158, 96}}},
        {"taller than the screen allows: capped at the content area",
         {100, 60, 820, 600},
         {700, 900},
         QRect(0, 0, 1280, 720),
         {{100, 20, 820, 698}, {700, 651}, {158, 45}}},
        {"no screen: the window grows as needed",
         {0, 0, 820, 600},
         {900, 700},
         QRect(),
         {{0, 0, 904, 747}, {900, 700}, {0, 25}}},
        {"a window already larger than its screen keeps its size and place",
         {0, 0, 820, 600},
         {700, 680},
         QRect(0, 0, 800, 600),
         {{0, 0, 820, 600}, {700, 553}, {58, 25}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roomForSheet(c.window, frame, 25, c.sheet, frame, c.screen), c.expected) << c.what;
}

// The third size is an upper limit, applied before the comparison with the current size: 937 is
// cut to 700, and a sheet already 700 high then has nothing to change.
TEST(SheetFittingTest, ASheetNeverGrowsPastItsRoom) {
    EXPECT_EQ(fittedSheetSize({600, 937}, {600, 400}, QSize(1000, 700)), QSize(600, 700));
    EXPECT_EQ(fittedSheetSize({600, 500}, {600, 400}, QSize(1000, 700)), QSize(600, 500));
    EXPECT_EQ(fittedSheetSize({600, 937}, {600, 700}, QSize(1000, 700)), std::nullopt);
    // Its bottom stays on the screen: moved up, never above the screen's top.
    EXPECT_EQ(sheetPosition({0, 300, 1000, 700}, {600, 700}, QRect(0, 0, 1000, 768)), QPoint(200, 68));
    // Keeping the bottom on the screen would put the top at 768 - 900 = -132, so the screen's top
    // wins and y is 0.
    EXPECT_EQ(sheetPosition({0, 300, 1000, 700}, {600, 900}, QRect(0, 0, 1000, 768)), QPoint(200, 0));
    EXPECT_EQ(sheetPosition({0, 0, 1000, 700}, {600, 300}, QRect(0, 0, 1000, 768)), QPoint(200, 200));
}

TEST(SheetScrollAreaTest, ASheetTallerThanItsScreenScrollsItsContentAndKeepsItsButtonsOnScreen) {
    QWidget owner;
    owner.resize(760, 600);
    owner.show();
    QDialog sheet(&owner, Qt::Dialog);
    sheet.setObjectName(QStringLiteral("sheet"));
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(600);
    auto* root = new QVBoxLayout(&sheet);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* title = titleLabel(QStringLiteral("A sheet with a lot to say"));
    column->addWidget(title);
    QWidget* filler = nullptr;
    for (int i = 0; i < 6; ++i) {
        filler = bodyLabel(QString::fromStdString(hostileNames()[0].text));
        column->addWidget(filler);
    }
    auto* tall = new QWidget;
    // As high as the available screen by itself, so with the title and buttons added the sheet
    // can't fit, whatever that screen's size.
    tall->setFixedHeight(QGuiApplication::primaryScreen()->availableGeometry().height());
    column->addWidget(tall);
    auto* scroll = new SheetScrollArea(content);
    // Only the content goes into the scroll area. The button row joins the outer layout, so it
    // stays in place while the content scrolls.
    root->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = pushButton(QStringLiteral("Done"), ControlSize::large, true);
    done->setObjectName(QStringLiteral("done"));
    buttons->addWidget(done);
    root->addLayout(buttons);
    sheet.open();
    fitSheetToContent(*title);
    QCoreApplication::processEvents();

    const QRect screen = owner.screen()->availableGeometry();
    EXPECT_LE(sheet.frameGeometry().height(), screen.height());
    EXPECT_TRUE(screen.contains(QRect(done->mapToGlobal(QPoint(0, 0)), done->size())));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "what doesn't fit scrolls";
    for (const auto& problem : layoutProblems(sheet))
        ADD_FAILURE() << problem;

    // A sheet with room shows everything without scrolling.
    tall->setFixedHeight(10);
    fitSheetToContent(*title);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(sheet.height(), sheet.sizeHint().height()) << "the sheet shrank to its content";
}

TEST(SheetFittingTest, ASheetThatGrowsWhileShownStaysOnItsWindow) {
    QWidget window;
    window.setGeometry(100, 80, 1100, 720);
    window.show();
    // Declared after its parent so that it is destroyed first: a parent widget deletes the
    // children it still has, which must not happen to one on the stack.
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(500);
    auto* layout = new QVBoxLayout(&sheet);
    auto* text = new QLabel(QStringLiteral("Short"));
    text->setFixedHeight(100);
    layout->addWidget(text);
    sheet.open();
    fitSheetToContent(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    // The next page is much taller: the sheet grows and stays inside its window, centred across it.
    text->setFixedHeight(560);
    fitSheetToContent(sheet);
    EXPECT_GE(sheet.height(), 560);
    // Polled rather than checked once, because the window system may apply a move or resize later.
    // The centres may differ by one pixel, as halves of widths are rounded.
    const auto onWindow = [&] {
        const QRect frame = sheet.frameGeometry();
        const QRect under = window.frameGeometry();
        return frame.bottom() <= under.bottom() && frame.top() >= under.top() &&
               std::abs(frame.center().x() - under.center().x()) <= 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(onWindow, 2000)) << sheet.frameGeometry().x() << "," << sheet.frameGeometry().y();
}

} // namespace
} // namespace qm::kit

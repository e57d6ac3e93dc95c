// The Settings window: its size rules and the frame it keeps between openings.
#include "SettingsFixtures.hpp"

#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"

#include "Platform/Defaults/Defaults.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include <optional>
#include <vector>

namespace qm::testing {
namespace {

// Runs the window's size rules without a window manager: the constructor alone must give 820 by
// 600 and the pane asked for, so those are checked before show().
TEST(SettingsWindowTest, OpensAt820By600AndCantGetSmallerThan720By520) {
    ScreenHarness h;
    SettingsWindowController window(h.context(), SettingsPane::apple);
    EXPECT_EQ(window.windowTitle(), "Quillmark Settings");
    EXPECT_EQ(window.size(), QSize(820, 600));
    EXPECT_EQ(window.minimumSize(), QSize(720, 520));
    EXPECT_EQ(window.view().selection(), SettingsPane::apple);
    window.show();
    // 400 by 300 is under the minimum on both axes. Qt bounds a resize to minimumSize(), so width
    // and height each come up, to 720 and 520.
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(720, 520));
}

// The sidebar's focus ring goes round the chosen row, inside it: Qt repaints only the rows whose selection changed,
// so a ring drawn past a row's edge stays on screen as thin lines by the row chosen before.
TEST(SettingsWindowTest, TheSidebarsFocusRingStaysInsideTheChosenRow) {
    ScreenHarness h;
    SettingsWindowController window(h.context(), SettingsPane::general);
    window.show();
    window.activateWindow();
    // A widget has keyboard focus only while its window is the active one, so the window is made
    // active before the list takes focus; otherwise hasFocus() below would be false.
    QApplication::setActiveWindow(&window);
    auto* list = window.findChild<QListWidget*>(QStringLiteral("settingsSidebar"));
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    const int before = list->currentRow();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_NE(list->currentRow(), before) << "Down chose no other pane";

    // visualRect() is in the viewport's coordinates, and so are the grabs below, which is why the
    // viewport is grabbed and not the list.
    const QRect row = list->visualRect(list->currentIndex());
    const QImage focused = list->viewport()->grab().toImage();
    // Only the focus changes between the two grabs. The chosen row stays the same, so a pixel that
    // differs was drawn because of the focus.
    list->clearFocus();
    const QImage unfocused = list->viewport()->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());
    int inside = 0;
    int outside = 0;
    // The image counts device pixels and the row's rectangle counts logical ones, so each point is
    // divided by the pixel ratio first: at ratio 2, pixel (100, 40) is tested as (50, 20).
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                ++(row.contains(QPoint(x, y) / focused.devicePixelRatio()) ? inside : outside);
    // Without this check a list that draws no ring at all would pass, since nothing would differ
    // outside the row either.
    EXPECT_GT(inside, 0) << "no focus ring on the chosen row";
    EXPECT_EQ(outside, 0) << "the focus ring reaches past the chosen row";
}

TEST(SettingsWindowTest, ClosingHidesAndTheFrameComesBackInTheNextWindow) {
    // Both windows share this one harness, as the frame has to pass from the first to the second
    // through what its context stores.
    ScreenHarness h;
    QRect kept;
    {
        SettingsWindowController window(h.context(), SettingsPane::general);
        window.show();
        window.setGeometry(40, 60, 900, 640);
        // Read back from the window instead of repeated as numbers, so the second window is
        // compared with what Qt really applied.
        kept = window.geometry();
        // close() returns false when the window ignores the close event. A window that hides
        // itself that way is accepted too; what counts is that it is no longer visible.
        EXPECT_TRUE(window.close() || !window.isVisible());
        EXPECT_FALSE(window.isVisible());
        // The window is a local variable, so Qt must not delete it on close.
        EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    }
    SettingsWindowController again(h.context(), SettingsPane::general);
    // The size is back as soon as the window is built; the position is compared only after show().
    EXPECT_EQ(again.size(), kept.size());
    again.show();
    EXPECT_EQ(again.geometry(), kept) << "the content where it was, not one frame's edge further in";
}

TEST(SettingsWindowTest, OnlyAWholeLargeEnoughFrameIsUsed) {
    struct Case {
        std::vector<int> saved;
        bool used;
    };
    // A saved frame is x, y, width and height, so three, five or no numbers are refused. 720 by
    // 520 is the minimum itself and passes, 719 is one short, and a width of 2000000 shows there
    // is an upper bound as well.
    const Case cases[] = {
        {{10, 20, 820, 600}, true},
        {{10, 20, 720, 520}, true},
        {{10, 20, 719, 600}, false},
        {{10, 20, 820}, false},
        {{}, false},
        {{10, 20, 820, 600, 1}, false},
        {{0, 0, 2000000, 600}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsWindowController::usableFrame(c.saved).has_value(), c.used) << c.saved.size();
}

TEST(SettingsWindowTest, AFrameNoScreenShowsComesOntoTheNearestScreen) {
    const QRect left(0, 0, 1600, 1000);
    const QRect right(1600, 0, 1280, 800);
    struct Case {
        const char* name;
        QRect saved;
        std::vector<QRect> screens;
        QRect expected;
    };
    // A frame is moved only as far as needed and keeps its size. With the second screen gone, x
    // becomes 1600 - 820 = 780 and y stays 100. Far below, the right screen ends at 2880 and 800,
    // giving 2880 - 820 = 2060 and 800 - 600 = 200. A frame too large to fit starts at the
    // screen's top left corner, and with no screens it is left alone.
    const Case cases[] = {
        {"on the screen", {200, 150, 820, 600}, {left}, {200, 150, 820, 600}},
        {"partly off, its title bar showing", {1200, 900, 820, 600}, {left}, {1200, 900, 820, 600}},
        {"on a second screen that is gone", {2000, 100, 820, 600}, {left}, {780, 100, 820, 600}},
        {"above every screen", {300, -900, 820, 600}, {left}, {300, 0, 820, 600}},
        {"far below, nearer the second screen", {2400, 3000, 820, 600}, {left, right}, {2060, 200, 820, 600}},
        {"larger than the screen it lands on", {5000, 0, 2000, 1200}, {right}, {1600, 0, 2000, 1200}},
        {"no screens known", {5000, 0, 820, 600}, {}, {5000, 0, 820, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsWindowController::onAScreen(c.saved, c.screens), c.expected) << c.name;

    // A window opened on a frame from a screen that is gone lands on this one.
    ScreenHarness h;
    // Stored before the window is built, because the constructor places it. 820 by 600 is an
    // acceptable size, so only the position needs correcting.
    h->env.defaults->set(DefaultsKey<std::vector<int>>{SettingsWindowController::frameAutosaveName, {}},
                         std::vector<int>{90000, 90000, 820, 600});
    SettingsWindowController window(h.context(), SettingsPane::general);
    EXPECT_NE(QGuiApplication::screenAt(window.pos() + QPoint(40, 10)), nullptr) << "opened off every screen";
}

// Under a window manager the frame has a title bar: the window opened again has its content where it was, however
// often it is closed and opened (a frame saved as the content's place drifts one title bar lower each time).
TEST(SettingsWindowManagerTest, ComesBackWhereItWasEachTime) {
    // The xcb platform alone doesn't prove that a window manager is running, so the variable must
    // be set too.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("QM_WINDOW_MANAGER"))
        GTEST_SKIP() << "checked under Xvfb with a window manager (ctest runs this under twm)";
    ScreenHarness h;
    // Set on the first opening and never updated. Later openings are compared with it and not with
    // the one before, so small shifts add up: 20 pixels each time would be 60 by the last.
    std::optional<QRect> first;
    for (int opening = 0; opening < 4; ++opening) {
        SettingsWindowController window(h.context(), SettingsPane::general);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window manager frames the window: its title bar is above the content.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }, 5000))
            << "no window manager framed the window";
        if (!first) {
            // move() and pos() refer to the frame's corner, geometry() to the content inside it.
            // The window manager answers later, so the geometry is kept only once the move has
            // arrived.
            window.move(202, 150);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.pos() == QPoint(202, 150); }, 5000));
            first = window.geometry();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == *first; }, 2000))
                << "opening " << opening << ": content at " << window.geometry().x() << "," << window.geometry().y()
                << ", was at " << first->x() << "," << first->y();
        }
        if (opening == 1)
            saveScreenshot(window, "settings-window-twm-reopened");
        window.close();
        QApplication::processEvents();
    }
}

// Offscreen takes any size it is given; a real window system shows what the user gets.
TEST(SettingsWindowSizesTest, OpensAt820By600CentredAndKeepsItsMinimumOnScreen) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "window sizes are checked under Xvfb (ctest runs this under xvfb-run)";
    ScreenHarness h;
    SettingsWindowController window(h.context(), SettingsPane::general);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(820, 600));
    const QRect screen = window.screen()->availableGeometry();
    // Only the horizontal centre is checked, with 40 pixels of leeway.
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 40) << "centred";
    saveScreenshot(window, "settings-window-xvfb-first-size");

    window.resize(400, 300);
    // Waits for any change from the first size, not for an exact one; the checks after it ask only
    // that neither side is below the minimum.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() != QSize(820, 600); }, 2000));
    EXPECT_GE(window.width(), 720);
    EXPECT_GE(window.height(), 520);

    // Above the minimum on both axes, so here the exact size asked for must come.
    window.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(1000, 700); }, 2000));
    saveScreenshot(window, "settings-window-xvfb-resized");
}

} // namespace
} // namespace qm::testing

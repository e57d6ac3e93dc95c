// The release sheet's keys on a real X desktop (ctest runs this under Xvfb with twm, whose focus follows the
// pointer): the sheet opened over the active main window gets the keyboard once the window manager has mapped it,
// so Ctrl+Return and Escape typed through the X server reach the sheet, and the main window gets the keyboard back
// when the sheet closes. Each case runs with the pointer where the sheet comes and beside it, as after a click in
// the middle of the window or on its toolbar.
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "ScreensTestSupport.hpp"

#include "Quillmark/UI/Presentation/ModalStacking.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"
#include "Quillmark/UI/Support/XDesktop.hpp"

#include <QScreen>
#include <QTest>

namespace qm::testing {
namespace {

class ReleaseSheetKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onXDesktop())
            GTEST_SKIP() << "typed on an X desktop with a window manager (ctest runs this under twm)";
        project = placeApp(h, screenProject());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    }

    void TearDown() override { delete sheet; }

    /// The main window active with the pointer on it at `spot`, as the window manager leaves it after a click.
    void pointAt(const PointerSpot& spot) {
        // In from outside the window, so the window manager sees the pointer come in.
        const QPoint outside = host.window.screen()->geometry().bottomRight() - QPoint(2, 2);
        const QPoint at = host.window.mapToGlobal(spot.where(host.window));
        for (const QPoint& p : {outside, at})
            ASSERT_FALSE(
                xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &host.window; }, 10000))
            << "the main window never became active";
    }

    /// A release sheet presented as the app presents one, once it is on screen and has had the time to become the
    /// active window.
    void open() {
        sheet = ReleaseSheetController::make(h.context(), project.id, std::nullopt, std::string("Faster counting."),
                                             std::nullopt, GitState{"main", "0a1b2c3", false})
                    .release();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        host.present(*sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet && QApplication::activeWindow() == sheet; }, 10000))
            << "the main window kept the keyboard";
    }

    void closeSheet() {
        if (sheet && sheet->isStarting())
            h.runUntil([&] { return !sheet || !sheet->isStarting(); });
        if (sheet)
            sheet->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet == nullptr; }, 10000)) << "the sheet stayed";
    }

    kit::ModalStacking stacking;
    SheetHost host;
    ScreenHarness h;
    Project project;
    QPointer<ReleaseSheetController> sheet;
};

TEST_F(ReleaseSheetKeysTest, CtrlReturnBuildsAndReleases) {
    for (const auto& spot : pointerSpots) {
        SCOPED_TRACE(spot.name);
        pointAt(spot);
        open();
        if (&spot == &pointerSpots[0])
            saveScreenshot(*sheet, "release-sheet-keys-twm");
        ASSERT_TRUE(typeOnX(QStringLiteral("ctrl+Return")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet && sheet->isStarting(); }, 10000))
            << "Ctrl+Return didn't reach Build & Release";
        closeSheet();
    }
}

TEST_F(ReleaseSheetKeysTest, EscapeClosesTheSheetAndTheMainWindowHasTheKeyboardAgain) {
    for (const auto& spot : pointerSpots) {
        SCOPED_TRACE(spot.name);
        pointAt(spot);
        open();
        ASSERT_TRUE(typeOnX(QStringLiteral("Escape")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet == nullptr || !sheet->isVisible(); }, 10000))
            << "Escape didn't close the sheet";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &host.window; }, 10000))
            << "the main window didn't get the keyboard back";
        closeSheet();
    }
}

} // namespace
} // namespace qm::testing

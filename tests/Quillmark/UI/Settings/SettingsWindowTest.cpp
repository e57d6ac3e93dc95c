// The Settings window: its size rules and the frame it keeps between openings.
#include "SettingsFixtures.hpp"

#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace qm::testing {
namespace {

TEST(SettingsWindowTest, OpensAt820By600AndCantGetSmallerThan720By520) {
    ScreenHarness h;
    SettingsWindowController window(h.context(), SettingsPane::apple);
    EXPECT_EQ(window.windowTitle(), "Quillmark Settings");
    EXPECT_EQ(window.size(), QSize(820, 600));
    EXPECT_EQ(window.minimumSize(), QSize(720, 520));
    EXPECT_EQ(window.view().selection(), SettingsPane::apple);
    window.show();
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(720, 520));
}

TEST(SettingsWindowTest, ClosingHidesAndTheFrameComesBackInTheNextWindow) {
    ScreenHarness h;
    QRect kept;
    {
        SettingsWindowController window(h.context(), SettingsPane::general);
        window.show();
        window.setGeometry(40, 60, 900, 640);
        kept = window.geometry();
        EXPECT_TRUE(window.close() || !window.isVisible());
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    }
    SettingsWindowController again(h.context(), SettingsPane::general);
    EXPECT_EQ(again.size(), kept.size());
    EXPECT_EQ(again.pos(), kept.topLeft());
}

TEST(SettingsWindowTest, OnlyAWholeLargeEnoughFrameIsUsed) {
    struct Case {
        std::vector<int> saved;
        bool used;
    };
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
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 40) << "centred";
    saveScreenshot(window, "settings-window-xvfb-first-size");

    window.resize(400, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() != QSize(820, 600); }, 2000));
    EXPECT_GE(window.width(), 720);
    EXPECT_GE(window.height(), 520);

    window.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(1000, 700); }, 2000));
    saveScreenshot(window, "settings-window-xvfb-resized");
}

} // namespace
} // namespace qm::testing

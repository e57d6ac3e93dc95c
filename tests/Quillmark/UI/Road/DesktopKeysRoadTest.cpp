// The keys a user presses in the whole main window, menu bar included: each key is bound once in the window, and
// Ctrl+R on the home screen of a ready app starts the release its "Build & Release" button names.
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "RoadTesting.hpp"

#include <QAction>
#include <QShortcut>

#include <map>
#include <set>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// Every key that something in the window answers to now, with how many things answer it (an action counted once,
/// however many widgets carry it).
std::map<QString, int> keysBoundIn(QWidget& window) {
    std::map<QString, int> bound;
    std::set<QAction*> seen;
    const auto count = [&](QAction* action) {
        if (!action->isEnabled() || action->shortcut().isEmpty() || !seen.insert(action).second)
            return;
        ++bound[action->shortcut().toString(QKeySequence::PortableText)];
    };
    for (QAction* action : window.findChildren<QAction*>())
        count(action);
    for (QAction* action : window.actions())
        count(action);
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisibleTo(&window))
            for (QAction* action : widget->actions())
                count(action);
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        auto* owner = qobject_cast<QWidget*>(shortcut->parent());
        if (shortcut->isEnabled() && owner != nullptr && owner->isVisibleTo(&window))
            ++bound[shortcut->key().toString(QKeySequence::PortableText)];
    }
    return bound;
}

using DesktopKeysRoadTest = RoadFixture<>;

TEST_F(DesktopKeysRoadTest, CtrlRInTheMainWindowStartsTheReleaseTheHomeScreenOffers) {
    MainWindow& window = *s.delegate->mainWindow();
    ASSERT_TRUE(connectReadyPebble(s, road));
    ASSERT_TRUE(road.settleUntil([&] {
        auto* home = screenNamed(s, "homeScreen");
        auto* button = home ? home->findChild<QPushButton*>(QStringLiteral("releaseNextButton")) : nullptr;
        return button && button->isVisibleTo(&window);
    }));
    auto* button = screenNamed(s, "homeScreen")->findChild<QPushButton*>(QStringLiteral("releaseNextButton"));
    EXPECT_EQ(button->toolTip(), kit::plainToolTip(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")) +
                                                   QStringLiteral(" (Ctrl+R)")));

    for (const auto& [key, count] : keysBoundIn(window))
        EXPECT_EQ(count, 1) << key.toStdString() << " is bound " << count << " times in the main window";

    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }))
        << "Ctrl+R opened no release sheet";
    auto* sheet = road.sheet<ReleaseSheetController>();
    ASSERT_NE(sheet, nullptr);
    for (const auto& [key, count] : keysBoundIn(*sheet))
        EXPECT_EQ(count, 1) << key.toStdString() << " is bound " << count << " times in the release sheet";
    static_cast<QDialog*>(sheet)->reject();
    road.settle();
}

} // namespace
} // namespace qm::testing

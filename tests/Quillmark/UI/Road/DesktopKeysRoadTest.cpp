// The keys a user presses in the whole main window, menu bar included: each key is bound once in the window, and
// Ctrl+R on the home screen of a ready app starts the release its "Build & Release" button names.
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "RoadTesting.hpp"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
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

/// How a failure names a control: its class and object name.
std::string nameOf(const QWidget* widget) {
    return std::string(widget->metaObject()->className()) + " " + widget->objectName().toStdString();
}

class DesktopKeysRoadTest : public RoadFixture<> {
protected:
    /// Pebble connected and ready: the home screen's "Build & Release" button once it shows, else null.
    QPushButton* homeReleaseButton() {
        MainWindow& window = *s.delegate->mainWindow();
        if (!connectReadyPebble(s, road))
            return nullptr;
        const auto button = [&]() -> QPushButton* {
            auto* home = screenNamed(s, "homeScreen");
            auto* found = home ? home->findChild<QPushButton*>(QStringLiteral("releaseNextButton")) : nullptr;
            return found && found->isVisibleTo(&window) ? found : nullptr;
        };
        return road.settleUntil([&] { return button() != nullptr; }) ? button() : nullptr;
    }
};

TEST_F(DesktopKeysRoadTest, CtrlRInTheMainWindowStartsTheReleaseTheHomeScreenOffers) {
    MainWindow& window = *s.delegate->mainWindow();
    QPushButton* button = homeReleaseButton();
    ASSERT_NE(button, nullptr);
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

// A screen that replaces the one the keyboard was on, while a sheet has the keyboard or after, gets it on its own
// primary control when the window has the keyboard again: not on the sidebar, which Qt falls back to.
TEST_F(DesktopKeysRoadTest, TheScreenAReleaseStartsOnHasTheKeyboardWhenItsSheetGoes) {
    MainWindow& window = *s.delegate->mainWindow();
    QPushButton* button = homeReleaseButton();
    ASSERT_NE(button, nullptr);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }));
    QPointer<QWidget> sheet(road.sheet<ReleaseSheetController>());
    QApplication::setActiveWindow(sheet);
    QTest::keyClicks(road.shownIn<QWidget>(*sheet, "notesView"), "Faster sums");
    road.press(road.shownIn<QPushButton>(*sheet, "releaseButton"));
    ASSERT_TRUE(road.settleUntil(
        [&] { return screenNamed(s, "progressScreen") != nullptr && (!sheet || !sheet->isVisible()); }));
    // The window manager hands the keyboard back to the window.
    QApplication::setActiveWindow(&window);
    road.settle();

    QWidget& progress = shownScreen(s, "progressScreen");
    QWidget* focused = window.focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
    EXPECT_TRUE(progress.isAncestorOf(focused))
        << "the keyboard is on " << nameOf(focused) << ", outside the progress screen";

    // In the window with the keyboard: the upload screen replaces the progress screen its button was on.
    followReleaseToUpload(road, s, "keys");
    auto* upload = shownScreen(s, "progressScreen").findChild<QPushButton*>(QStringLiteral("uploadFilesButton"));
    ASSERT_NE(upload, nullptr);
    upload->setFocus(Qt::TabFocusReason);
    QTest::keyClick(upload, Qt::Key_Space);
    ASSERT_TRUE(road.settleUntil([&] { return screenNamed(s, "uploadScreen") != nullptr; }));
    focused = window.focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
    EXPECT_TRUE(shownScreen(s, "uploadScreen").isAncestorOf(focused))
        << "the keyboard is on " << nameOf(focused) << ", outside the upload screen";
}

// The key added through the sheet the home screen's card opens: the card and its button go as the home rebuilds
// under the sheet, and the keyboard comes back to the button the home offers next, not to the next link in the
// chain ("See All").
TEST_F(DesktopKeysRoadTest, TheNotaryKeyAddedFromTheHomeLeavesTheKeyboardOnTheReleaseButton) {
    MainWindow& window = *s.delegate->mainWindow();
    ASSERT_TRUE(connectPebble(s, road));
    QPushButton* setUp = nullptr;
    ASSERT_TRUE(road.settleUntil([&] {
        auto* home = screenNamed(s, "homeScreen");
        auto* card = home ? home->findChild<QWidget*>(QStringLiteral("readinessCard")) : nullptr;
        setUp = card ? card->findChild<QPushButton*>(QStringLiteral("mainAction")) : nullptr;
        return setUp != nullptr && setUp->isVisibleTo(&window);
    }));
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    setUp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(setUp, Qt::Key_Space);
    QPointer<QDialog> keySheet;
    ASSERT_TRUE(road.settleUntil([&] {
        for (auto* sheet : s.delegate->coordinator()->presentedSheets())
            if (sheet->objectName() == QStringLiteral("notaryKeySheet") && sheet->isVisible())
                keySheet = sheet;
        return keySheet != nullptr;
    }));
    QApplication::setActiveWindow(keySheet);
    s.dialogs.scriptedOpenPanels.push_back(writeNotaryKeyFile(s));
    road.press(road.shownIn<QPushButton>(*keySheet, "chooseKeyFile"));
    road.settle();
    auto* issuer = road.shownIn<QLineEdit>(*keySheet, "issuerIDField");
    issuer->setFocus();
    QTest::keyClicks(issuer, "69a6de7e-1111-47e3-e053-5b8c7c11a4d1");
    road.settle();
    road.press(road.shownIn<QPushButton>(*keySheet, "addKeyButton"));
    ASSERT_TRUE(road.settleUntil([&] {
        auto* home = screenNamed(s, "homeScreen");
        auto* next = home ? home->findChild<QPushButton*>(QStringLiteral("releaseNextButton")) : nullptr;
        return (!keySheet || !keySheet->isVisible()) && next && next->isVisibleTo(&window);
    }));
    // The window manager hands the keyboard back to the window.
    QApplication::setActiveWindow(&window);
    road.settle();

    QWidget* focused = window.focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
    EXPECT_EQ(focused->objectName(), QStringLiteral("releaseNextButton")) << "the keyboard is on " << nameOf(focused);
    road.picture(window, "notary-key-added-from-home");
}

} // namespace
} // namespace qm::testing

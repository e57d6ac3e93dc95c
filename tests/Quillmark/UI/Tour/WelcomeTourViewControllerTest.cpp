/*
 * Runs the whole tour screen as a widget and steers it by clicks, keys and direct calls. The
 * fixture supplies a harness with the app's state, and makeTour() builds a controller on it that
 * can be left unshown to test the case without a window. Tests then read the page, footer, dots
 * and last transition back from the controller. Ending the tour is checked in two places, the
 * state's flag and the stored setting. Several tests also save screenshots, after finishing the
 * transition where the settled page is wanted.
 */
#include "Quillmark/UI/Tour/WelcomeTourViewController.hpp"
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "Quillmark/UI/Tour/TourPageDots.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using Page = WelcomeTourPage;
using testing::ScreenHarness;

// GoogleTest builds a new fixture for each test, so every test starts with its own harness and
// with reduced motion off.
class WelcomeTourTest : public ::testing::Test {
protected:
    ScreenHarness h;
    bool reduceMotion = false;

    void SetUp() override {
        QApplication::setWindowIcon(kit::quillmarkIcon());
        // Starts as true so that the tests that end the tour can see it turn false.
        h->showsWelcomeTour = true;
    }

    // The controller reads reduceMotion through the callback, so a test may change the flag after
    // building the tour, but the tour must not outlive the fixture. With shown = false it is sized
    // but never put on screen.
    std::unique_ptr<WelcomeTourViewController> makeTour(bool shown = true) {
        auto tour = std::make_unique<WelcomeTourViewController>(h.context(), [this] { return reduceMotion; });
        tour->resize(900, 640);
        if (shown)
            tour->show();
        return tour;
    }
    /// The footer's buttons and caption, left to right, by their titles.
    static QStringList footer(const WelcomeTourViewController& tour) {
        QStringList items;
        const QWidget* band = tour.findChild<QWidget*>(QStringLiteral("tourFooter"));
        // Children come in the order the band holds them, so the list reads left to right as long
        // as the band adds its items that way. Only direct children count, which keeps out widgets
        // nested inside an item.
        for (const QWidget* child : band->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden() is true only for a widget hidden itself, not for one whose parent is not
            // shown yet, so this drops just the items the current page has switched off.
            if (child->isHidden())
                continue;
            if (const auto* button = qobject_cast<const QPushButton*>(child))
                items << button->text();
            else if (const auto* label = qobject_cast<const QLabel*>(child))
                items << label->text();
        }
        return items;
    }
    static bool sendKey(QWidget& widget, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // A new key event starts out accepted. Clearing that first means a true result can come
        // only from a handler that explicitly took the key.
        press.ignore();
        QApplication::sendEvent(&widget, &press);
        return press.isAccepted();
    }
    // Empty when the setting was never stored, so comparing it with true needs a stored value and
    // not just the absence of false.
    std::optional<bool> tourSeen() { return h->env.defaults->find<bool>("QMWelcomeTourSeen"); }
};

TEST_F(WelcomeTourTest, EachPageHasItsOwnFooter) {
    auto tour = makeTour();
    QApplication::processEvents();
    EXPECT_EQ(tour->page(), Page::welcome);
    EXPECT_EQ(footer(*tour), (QStringList{QStringLiteral("Takes about a minute"), QStringLiteral("Get Started")}));
    tour->finishTransition();
    testing::saveScreenshot(*tour, "tour-welcome");

    // Listed in the order next() visits them, starting from the welcome page. The screenshot names
    // below are matched by position, so both arrays must grow together.
    const std::pair<Page, QStringList> pages[] = {
        {Page::release, {QStringLiteral("Skip Tour"), QStringLiteral("Back"), QStringLiteral("Continue")}},
        {Page::upload, {QStringLiteral("Skip Tour"), QStringLiteral("Back"), QStringLiteral("Continue")}},
        {Page::yours, {QStringLiteral("Back"), QStringLiteral("Connect Your App")}},
    };
    const char* shots[] = {"tour-release", "tour-upload", "tour-yours"};
    int shot = 0;
    for (const auto& [page, items] : pages) {
        tour->next();
        QApplication::processEvents();
        EXPECT_EQ(tour->page(), page);
        EXPECT_EQ(footer(*tour), items) << int(page);
        EXPECT_EQ(tour->dots()->page(), int(page));
        // The primary button stands last in each footer, so the last expected title is also its
        // title.
        EXPECT_EQ(tour->primaryButton()->text(), items.back());
        tour->finishTransition();
        testing::saveScreenshot(*tour, shots[shot++]);
    }
}

TEST_F(WelcomeTourTest, ArrowsStepThroughThePagesAndAreNeverPassedOn) {
    auto tour = makeTour();
    EXPECT_TRUE(sendKey(*tour, Qt::Key_Left)) << "kept even when it changes nothing";
    EXPECT_EQ(tour->page(), Page::welcome);
    // Three presses reach the last page; the fourth is still kept but leaves the tour there.
    for (const Page expected : {Page::release, Page::upload, Page::yours, Page::yours}) {
        EXPECT_TRUE(sendKey(*tour, Qt::Key_Right));
        EXPECT_EQ(tour->page(), expected);
    }
    EXPECT_TRUE(sendKey(*tour, Qt::Key_Left));
    EXPECT_EQ(tour->page(), Page::upload);
    EXPECT_FALSE(sendKey(*tour, Qt::Key_A)) << "other keys go on to the next responder";

    // An arrow pressed while the primary button has the focus reaches the tour too.
    QTest::keyClick(tour->primaryButton(), Qt::Key_Right);
    EXPECT_EQ(tour->page(), Page::yours);
}

TEST_F(WelcomeTourTest, ReturnPressesThePrimaryButtonWhichHasTheFocus) {
    auto tour = makeTour();
    tour->activateWindow();
    // Keyboard focus belongs to the active window, so the test stops here if the window never
    // becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tour.get()));
    EXPECT_EQ(tour->window()->focusWidget(), tour->primaryButton());
    QTest::keyClick(tour->primaryButton(), Qt::Key_Return);
    EXPECT_EQ(tour->page(), Page::release);
    EXPECT_EQ(tour->window()->focusWidget(), tour->primaryButton()) << "the new page's primary button";
    // Another button with the focus presses itself, as in every dialog.
    auto* back = tour->findChild<QPushButton*>(QStringLiteral("tourBackButton"));
    // The tour is on the release page now, so the result tells the buttons apart: Back leads to
    // welcome, while the primary button would lead to upload.
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(tour->page(), Page::welcome);
    // A Return that reaches the tour from elsewhere means the primary button.
    sendKey(*tour, Qt::Key_Return);
    EXPECT_EQ(tour->page(), Page::release);
}

TEST_F(WelcomeTourTest, PagesPushSidewaysOrFadeAndOnlyOnScreen) {
    // Never shown, so the page changes without any transition even though the target differs.
    auto hidden = makeTour(false);
    hidden->next();
    EXPECT_EQ(hidden->lastTransition(), TourTransition::none) << "not in a window";

    auto tour = makeTour();
    EXPECT_EQ(tour->lastTransition(), TourTransition::none) << "the first page";
    tour->next();
    EXPECT_EQ(tour->lastTransition(), TourTransition::pushFromRight);
    testing::saveScreenshot(*tour, "tour-transition");
    // Jumping to the last page and stepping back leaves the tour on upload, whose dot has index 2.
    // That makes the click below a click on the current page's dot.
    tour->showPage(Page::yours);
    tour->back();
    EXPECT_EQ(tour->lastTransition(), TourTransition::pushFromLeft);

    // The dot of the page shown builds it again, without animation, so its picture starts over.
    QWidget* before = tour->pageView();
    QTest::mouseClick(tour->dots()->dots()[2], Qt::LeftButton);
    EXPECT_EQ(tour->page(), Page::upload);
    // Only the addresses are compared. The old view is not to be used after the click, since
    // building the page again replaces it.
    EXPECT_NE(tour->pageView(), before);
    EXPECT_EQ(tour->lastTransition(), TourTransition::none);

    reduceMotion = true;
    // Going from upload back to welcome would push from the left; the flag set just above makes it
    // a fade.
    QTest::mouseClick(tour->dots()->dots()[0], Qt::LeftButton);
    EXPECT_EQ(tour->page(), Page::welcome);
    EXPECT_EQ(tour->lastTransition(), TourTransition::fade);
}

TEST_F(WelcomeTourTest, SkippingOrFinishingEndsTheTourForGood) {
    auto tour = makeTour();
    tour->next();
    QTest::mouseClick(tour->findChild<QPushButton*>(QStringLiteral("tourSkipButton")), Qt::LeftButton);
    // Leaving the tour must both clear the flag in the running app and store the setting.
    EXPECT_FALSE(h->showsWelcomeTour.get());
    EXPECT_EQ(tourSeen(), true);

    // With an app connected the last button reads "Done"; it ends the tour the same way.
    h->showsWelcomeTour = true;
    // The last button reads "Done" only when a project exists, so one is created on disk and put
    // in the state before the second tour is built.
    const auto container = h.root() / "Tally.xcodeproj";
    std::filesystem::create_directories(container);
    h->projects = std::vector<Project>{h.makeProject("Tally", container)};
    auto again = makeTour();
    again->showPage(Page::yours);
    EXPECT_EQ(again->primaryButton()->text(), QStringLiteral("Done"));
    QTest::mouseClick(again->primaryButton(), Qt::LeftButton);
    // This check means something only because the flag was set back to true after the first tour
    // had cleared it.
    EXPECT_FALSE(h->showsWelcomeTour.get());
}

TEST_F(WelcomeTourTest, TheSmallestWindowKeepsTheFooterWholeAndScrollsThePage) {
    auto tour = makeTour();
    // The main window's smallest content area: 820 × 600 less the menu bar.
    tour->resize(820, 570);
    for (const Page page : allWelcomeTourPages) {
        tour->showPage(page);
        tour->finishTransition();
        QApplication::processEvents();
        const QRect inside = tour->rect();
        for (const QPushButton* button : tour->findChildren<QPushButton*>()) {
            if (button->isHidden())
                continue;
            // A button's position is relative to its parent, so its corner is mapped into the
            // tour's coordinates before the comparison with the tour's own rectangle.
            const QRect shown(button->mapTo(tour.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(inside.contains(shown)) << button->text().toStdString() << " on page " << int(page);
            // A button narrower than its size hint would have to cut its title, even when it lies
            // fully inside the window.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        testing::expectWholeLayout(*tour, "tour-smallest-page-" + std::to_string(int(page)));
    }
    testing::saveScreenshot(*tour, "tour-yours-smallest");
}

} // namespace
} // namespace qm

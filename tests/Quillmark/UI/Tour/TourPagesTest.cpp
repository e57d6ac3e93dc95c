/*
 * Builds the welcome tour's pages and its row of page dots as real widgets and checks what a user
 * or a screen reader gets from them. Pages are made by makeTourPage, and their parts are then
 * looked up by object name, so renaming those objects breaks the lookups. Time comes from a manual
 * clock that the tests move themselves, which keeps the animated illustrations predictable.
 */
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "Quillmark/UI/Tour/TourPageDots.hpp"
#include "Quillmark/UI/Tour/WelcomeTourPages.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using Page = WelcomeTourPage;

// Shares a manual clock and a motion setting that holds illustrations still. The clock must stay
// declared before the motion, whose initialiser takes a raw pointer to it.
class TourPagesTest : public ::testing::Test {
protected:
    // The window icon belongs to the whole application, so it stays set after a test ends.
    void SetUp() override { QApplication::setWindowIcon(kit::quillmarkIcon()); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TourMotion still{clock.get(), [] { return true; }};

    // Collects the non-empty texts of all labels at any depth below the page, whether or not they
    // are visible.
    static QStringList texts(const QWidget& page) {
        QStringList all;
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                all << label->text();
        return all;
    }
};

TEST_F(TourPagesTest, EachPageShowsItsTextsAndIllustration) {
    struct Case {
        Page page;
        const char* screenshot;
        QString title;
        QString label;
        int chips;
        int features;
    };
    // The zero counts matter as well: chips belong to the welcome page alone and feature rows to
    // the last page alone.
    const Case cases[] = {
        {Page::welcome, "tour-page-welcome", QStringLiteral("Welcome to Quillmark"),
         QStringLiteral("Your Xcode project goes into Quillmark, and updates go out to your users' Macs."), 3, 0},
        {Page::release, "tour-page-release", QStringLiteral("One button for every release"),
         QStringLiteral("A release builds the app, has Apple notarize it, then signs and packages the update files."),
         0, 0},
        {Page::upload, "tour-page-upload", QStringLiteral("Drag the files to any host"),
         QStringLiteral(
             "You upload the app, then the feed, to your own host. Quillmark checks that the update is live."),
         0, 0},
        {Page::yours, "tour-page-yours", QStringLiteral("Careful with what's yours"),
         QStringLiteral("A project change shown as a diff, backed up, with Undo available."), 0, 3},
    };
    for (const Case& c : cases) {
        auto page = makeTourPage(c.page, still);
        page->resize(900, 620);
        page->show();
        // Handles the pending show and layout events, so that child widgets have their final
        // geometry for the screenshot.
        QApplication::processEvents();
        // The list has to contain the title as one whole label text; a label that merely includes
        // it would not match.
        EXPECT_TRUE(texts(*page).contains(c.title)) << c.screenshot;
        const auto* artwork = page->findChild<WelcomeTourArtwork*>(QStringLiteral("tourArtwork"));
        ASSERT_NE(artwork, nullptr) << c.screenshot;
        EXPECT_EQ(artwork->accessibleName(), c.label);
        EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("tourChip")).size(), c.chips) << c.screenshot;
        EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("tourFeatureRow")).size(), c.features) << c.screenshot;
        testing::saveScreenshot(*page, c.screenshot);
    }
}

TEST_F(TourPagesTest, TheUploadBodyEndsWithTheHostSentence) {
    // The page is never shown here, as its labels can be read as soon as it is built.
    auto page = makeTourPage(Page::upload, still);
    bool found = false;
    for (const QString& text : texts(*page))
        found = found || text.endsWith(QStringLiteral(
                             "when it's live. Using Cloudflare or FTP? Quillmark can upload them for you instead."));
    EXPECT_TRUE(found);
}

TEST_F(TourPagesTest, ANarrowWindowNarrowsTheColumnAndShrinksThePicture) {
    auto page = makeTourPage(Page::release, still);
    page->resize(420, 700);
    page->show();
    QApplication::processEvents();
    const auto* artwork = page->findChild<WelcomeTourArtwork*>(QStringLiteral("tourArtwork"));
    const auto* view = qobject_cast<kit::PageView*>(page.get());
    ASSERT_NE(view, nullptr);
    const int column = view->column()->width();
    // At least 56 of the window's width stays outside the column, so it may be 364 wide, with 1
    // allowed for rounding.
    EXPECT_LE(column, 420 - 56 + 1);
    EXPECT_EQ(artwork->width(), column);
    // The picture keeps the 600 : 220 shape of its design; at a width of 364 it would be about 133
    // high.
    EXPECT_NEAR(artwork->height(), column * 220.0 / 600.0, 1);
    testing::saveScreenshot(*page, "tour-page-release-narrow");

    // On the last page the picture takes 44 % of its row beside the features.
    auto yours = makeTourPage(Page::yours, still);
    yours->resize(900, 620);
    yours->show();
    QApplication::processEvents();
    const auto* diff = yours->findChild<WelcomeTourArtwork*>(QStringLiteral("tourArtwork"));
    const QWidget* row = diff->parentWidget();
    // The 32 is taken off the row before the share is worked out. In a row 632 wide, 44 % of the
    // remaining 600 is 264, and the tolerance admits roughly 234 to 294.
    EXPECT_NEAR(double(diff->width()) / (row->width() - 32), 0.44, 0.05);
}

TEST_F(TourPagesTest, EveryVisitBuildsANewIllustrationThatStartsOver) {
    // Answering false lets the illustration follow the clock, unlike the fixture's still motion.
    TourMotion moving{clock.get(), [] { return false; }};
    auto first = makeTourPage(Page::welcome, moving);
    first->show();
    clock->advance(std::chrono::seconds(2));
    const auto* firstArtwork = first->findChild<WelcomeTourArtwork*>(QStringLiteral("tourArtwork"));
    EXPECT_NEAR(firstArtwork->loopTime(), 2, 1e-6);
    // The clock already stands at 2 s and the first page still exists, so a loop time of 0 shows
    // that each illustration counts from its own start.
    auto again = makeTourPage(Page::welcome, moving);
    again->show();
    EXPECT_NEAR(again->findChild<WelcomeTourArtwork*>(QStringLiteral("tourArtwork"))->loopTime(), 0, 1e-6);
}

TEST(TourPageDotsTest, DotsReportTheirIndexAndMarkTheCurrentPage) {
    TourPageDots dots(4);
    dots.show();
    EXPECT_EQ(dots.sizeHint(), QSize(62, 14));
    // Later lines index into the dots, so a wrong count has to stop the test.
    ASSERT_EQ(dots.dots().size(), 4U);
    EXPECT_EQ(dots.dots()[0]->accessibleName(), QStringLiteral("Page 1 of 4"));
    EXPECT_EQ(dots.dots()[3]->accessibleName(), QStringLiteral("Page 4 of 4"));

    // Without a handler a click changes nothing.
    QTest::mouseClick(dots.dots()[2], Qt::LeftButton);
    EXPECT_EQ(dots.page(), 0);

    std::vector<int> selected;
    // A click only reports its index; the dots never change the page by themselves. The owner
    // decides and calls setPage.
    dots.onSelect = [&](int index) { selected.push_back(index); };
    QTest::mouseClick(dots.dots()[2], Qt::LeftButton);
    QTest::mouseClick(dots.dots()[0], Qt::LeftButton); // the current page's dot too
    EXPECT_EQ(selected, (std::vector<int>{2, 0}));
    EXPECT_EQ(dots.page(), 0) << "the owner sets the page";

    // Reads the value that assistive tools get for a dot: "Current" for the current page's dot and
    // an empty text for another.
    const auto value = [&](int index) {
        return QAccessible::queryAccessibleInterface(dots.dots()[std::size_t(index)])->text(QAccessible::Value);
    };
    dots.setPage(2);
    dots.refresh();
    EXPECT_EQ(value(2), QStringLiteral("Current"));
    EXPECT_EQ(value(0), QString());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(dots.dots()[i]->isCurrent(), i == 2);
    // To a screen reader the current dot is the selected one, and every dot can be pressed.
    const auto told = [&](int index) { return QAccessible::queryAccessibleInterface(dots.dots()[std::size_t(index)]); };
    EXPECT_TRUE(told(2)->state().selected);
    EXPECT_FALSE(told(0)->state().selected);
    ASSERT_NE(told(3)->actionInterface(), nullptr);
    // Pressing through the accessibility interface must reach the same handler as a mouse click,
    // which adds index 3 to the list.
    told(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected, (std::vector<int>{2, 0, 3}));
    // An index beyond the last dot is not clamped to it: with 7 of 4 pages no dot is marked as
    // current.
    dots.setPage(7);
    dots.refresh();
    for (const auto* dot : dots.dots())
        EXPECT_FALSE(dot->isCurrent());

    // With no pages there are no dots, and refreshing must cope with the empty row.
    TourPageDots none(0);
    none.refresh();
    EXPECT_TRUE(none.dots().empty());
}

} // namespace
} // namespace qm

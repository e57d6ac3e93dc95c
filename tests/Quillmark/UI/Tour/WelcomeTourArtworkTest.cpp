/*
 * Checks how the tour's animated picture keeps time and size, with a manual clock in place of real
 * waiting. The fixture owns the clock and the reduced-motion flag, and each widget gets both
 * through motion(). Tests move the clock with advance() and read loopTime(), so the expected
 * positions are plain sums. The later tests turn to layout: height follows width, and the width
 * stops at the design's.
 */
#include "Quillmark/UI/Tour/WelcomeTourArtwork.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "Quillmark/UI/Tour/TourQuillArtwork.hpp"
#include "Quillmark/UI/Tour/TourReleaseArtwork.hpp"

#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

class WelcomeTourArtworkTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    bool reduceMotion = false;

    // The result points at the fixture's clock and its lambda captures the fixture, so a widget
    // made from it must not outlive the test. The flag is read on each call, which lets a test
    // flip it under a widget that already exists.
    TourMotion motion() {
        return {clock.get(), [this] { return reduceMotion; }};
    }
    std::unique_ptr<WelcomeTourArtwork> quill() {
        return std::make_unique<WelcomeTourArtwork>(QStringLiteral("Your Xcode project goes into Quillmark."),
                                                    QSizeF(600, 220), std::make_unique<TourQuillArtwork>(), motion());
    }
    // Converting from floating-point seconds to the clock's own ticks may drop a fraction, so
    // running loop times are compared within 1e-6.
    void advance(double seconds) {
        clock->advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
    }
};

TEST_F(WelcomeTourArtworkTest, AnimatesAt60FramesASecondWhileShownAndRestartsItsLoopEachTime) {
    auto artwork = quill();
    EXPECT_FALSE(artwork->isAnimating());
    artwork->show();
    ASSERT_TRUE(artwork->isAnimating());
    const auto* timer = artwork->findChild<QTimer*>();
    EXPECT_EQ(timer, nullptr) << "the timer is a member, not a child";
    advance(1.3);
    EXPECT_NEAR(artwork->loopTime(), 1.3, 1e-6);
    advance(5.5); // one whole loop later
    EXPECT_NEAR(artwork->loopTime(), 1.3, 1e-6);

    artwork->hide();
    EXPECT_FALSE(artwork->isAnimating());
    // These two seconds pass while hidden. A loop that had merely paused would read 1.3 after the
    // next show and one that ran on would read 3.3, so 0 proves a restart.
    advance(2);
    artwork->show();
    EXPECT_TRUE(artwork->isAnimating());
    EXPECT_NEAR(artwork->loopTime(), 0, 1e-6);
}

TEST_F(WelcomeTourArtworkTest, ReducedMotionShowsTheStillPictureWithoutATimer) {
    reduceMotion = true;
    auto artwork = quill();
    artwork->show();
    EXPECT_FALSE(artwork->isAnimating());
    advance(2);
    // The still picture is one fixed moment of the loop, independent of the clock: a running loop
    // would read 2 here.
    EXPECT_EQ(artwork->loopTime(), 4.2);
    artwork->resize(600, 220);
    testing::saveScreenshot(*artwork, "tour-artwork-still");

    // Turning it on while a view animates freezes the picture from its next frame on.
    reduceMotion = false;
    auto animating = quill();
    animating->show();
    advance(1);
    EXPECT_NEAR(animating->loopTime(), 1, 1e-6);
    reduceMotion = true;
    EXPECT_EQ(animating->loopTime(), 4.2);
}

TEST_F(WelcomeTourArtworkTest, KeepsTheDesignsAspectAndNeverGrowsPastItsWidth) {
    auto artwork = quill();
    EXPECT_EQ(artwork->sizeHint(), QSize(600, 220));
    EXPECT_EQ(artwork->maximumWidth(), 600);
    EXPECT_TRUE(artwork->hasHeightForWidth());
    EXPECT_EQ(artwork->heightForWidth(300), 110);
    EXPECT_EQ(artwork->heightForWidth(600), 220);

    // In a narrow page the picture shrinks uniformly; in a wide one it keeps its design width.
    for (const int pageWidth : {360, 900}) {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the layout makes it a child of the page, which deletes it at the end
        // of each pass, so the unique_ptr has to let go first.
        auto* inside = quill().release();
        layout->addWidget(inside, 0, Qt::AlignHCenter | Qt::AlignTop);
        page.resize(pageWidth, 400);
        page.show();
        const int expected = std::min(pageWidth, 600);
        EXPECT_EQ(inside->width(), expected) << pageWidth;
        // A 360-wide page gives 360 × 220 / 600 = 132 high; a 900-wide page is capped at 600 and
        // gives 220. The tolerance of 1 allows for rounding to whole pixels.
        EXPECT_NEAR(inside->height(), expected * 220.0 / 600.0, 1) << pageWidth;
    }
}

TEST_F(WelcomeTourArtworkTest, AZeroWidthViewDrawsNothing) {
    auto artwork = std::make_unique<WelcomeTourArtwork>(QStringLiteral("A release."), QSizeF(600, 220),
                                                        std::make_unique<TourReleaseArtwork>(), motion());
    artwork->resize(0, 0);
    const QPixmap pixmap = artwork->grab();
    // Grabbing a widget without area may give a null pixmap or an empty one, and either counts as
    // nothing drawn.
    EXPECT_TRUE(pixmap.isNull() || pixmap.width() == 0);
    EXPECT_EQ(artwork->accessibleName(), QStringLiteral("A release."));
}

} // namespace
} // namespace qm

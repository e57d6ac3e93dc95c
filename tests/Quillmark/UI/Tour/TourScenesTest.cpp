#include "Quillmark/UI/Tour/TourDiffArtwork.hpp"
#include "Quillmark/UI/Tour/TourQuillArtwork.hpp"
#include "Quillmark/UI/Tour/TourReleaseArtwork.hpp"
#include "Quillmark/UI/Tour/TourTestSupport.hpp"
#include "Quillmark/UI/Tour/TourUploadArtwork.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

using testing::distinctColors;
using testing::looksLike;
using testing::near;
using testing::pixelAt;
using testing::renderScene;

const QSizeF wide(600, 220);
const QSizeF diffSize(300, 236);

class TourScenes : public ::testing::Test {
protected:
    testing::SquareSymbols symbols;
    TourStyle style = testing::testStyle(&symbols);
    TourColors colors = distinctColors();

    QImage frame(const TourScene& scene, QSizeF design, double t, const std::string& saveAs = {}) {
        QImage image = renderScene(scene, design, t, style);
        if (!saveAs.empty())
            testing::saveFrame(image, saveAs);
        return image;
    }
};

TEST_F(TourScenes, ArtworkLoopTimeWrapsOrHoldsTheStillPicture) {
    const TourQuillArtwork quill;
    const TourReleaseArtwork release;
    const TourUploadArtwork upload;
    const TourDiffArtwork diff;
    struct Case {
        const TourScene* scene;
        double loop;
        double settle;
    };
    const Case cases[] = {{&quill, 5.5, 4.2}, {&release, 7.5, 6.4}, {&upload, 7, 5.8}, {&diff, 6.5, 5.4}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.scene->loopDuration(), c.loop);
        EXPECT_EQ(c.scene->settleTime(), c.settle);
        // Reduced motion always shows the still picture.
        for (const double elapsed : {0.0, 1.0, 100.0})
            EXPECT_EQ(artworkLoopTime(*c.scene, elapsed, true), c.settle);
        EXPECT_DOUBLE_EQ(artworkLoopTime(*c.scene, 0, false), 0);
        EXPECT_NEAR(artworkLoopTime(*c.scene, c.loop - 0.01, false), c.loop - 0.01, 1e-9);
        EXPECT_NEAR(artworkLoopTime(*c.scene, c.loop + 0.01, false), 0.01, 1e-9);
        EXPECT_NEAR(artworkLoopTime(*c.scene, 3 * c.loop + 1, false), 1, 1e-9);
    }
}

TEST_F(TourScenes, AFrameOfZeroWidthDrawsNothing) {
    const TourQuillArtwork scene;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawTourFrame(painter, scene, style, wide, 0, 1);
    drawTourFrame(painter, scene, style, wide, -5, 1);
    painter.end();
    QImage blank(10, 10, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(image, blank);
}

TEST_F(TourScenes, QuillRoutesBowAwayFromTheMiddleMac) {
    TourQuillArtwork scene;
    scene.macs = {46, 88, 130};
    const auto routes = scene.routes();
    ASSERT_EQ(routes.size(), 3U);
    EXPECT_EQ(routes[0][1], QPointF(430, 53));
    EXPECT_EQ(routes[1][1], QPointF(430, 88));
    EXPECT_EQ(routes[2][1], QPointF(430, 123));
    for (std::size_t i = 0; i < routes.size(); ++i) {
        EXPECT_EQ(routes[i][0], QPointF(366, 88));
        EXPECT_EQ(routes[i][2], QPointF(476, scene.macs[i]));
    }
}

TEST_F(TourScenes, QuillSendsTheBuildInThenAnUpdateToEachMac) {
    const TourQuillArtwork scene;
    const auto routes = scene.routes();
    const auto checkCentre = [&](std::size_t i) { return QPointF(528, scene.macs[i] - 11); };

    const QImage start = frame(scene, wide, 0, "tour-quill-start");
    EXPECT_FALSE(near(pixelAt(start, quadraticPoint(scene.inbound, 0.02)), colors.orange, 40));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(near(pixelAt(start, checkCentre(i)), colors.green, 40)) << i;

    // At 1.0 s the hammer is on its way; at 1.3 s it has arrived and is gone.
    const QImage building = frame(scene, wide, 1.0, "tour-quill-build");
    const QPointF hammer = quadraticPoint(scene.inbound, smoothstep(0.7));
    EXPECT_TRUE(looksLike(pixelAt(building, hammer + QPointF(-10, 0)), colors.orange, 30));
    const QImage arrived = frame(scene, wide, 1.3);
    EXPECT_FALSE(near(pixelAt(arrived, hammer + QPointF(-10, 0)), colors.orange, 40));

    // At 2.0 s the first update is past the middle of its route and no check shows yet.
    const QImage updating = frame(scene, wide, 2.0, "tour-quill-updates");
    const double first = ease(2.0, 1.5, 0.9);
    EXPECT_GT(first, 0.5);
    EXPECT_TRUE(looksLike(pixelAt(updating, quadraticPoint(routes[0], first) + QPointF(-10, 0)), colors.accent, 30));
    EXPECT_FALSE(near(pixelAt(updating, checkCentre(0) + QPointF(-4, 0)), colors.green, 40));

    // The still picture: every Mac has its check and nothing is moving.
    const QImage settled = frame(scene, wide, scene.settleTime(), "tour-quill-settled");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(looksLike(pixelAt(settled, checkCentre(i) + QPointF(-5, 0)), colors.green, 20)) << i;
        EXPECT_TRUE(looksLike(pixelAt(settled, QPointF(495, scene.macs[i] + 5)), colors.secondaryLabel, 20)) << i;
    }
    // After the end fade the loop starts again from an empty state.
    const QImage faded = frame(scene, wide, 5.45);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(near(pixelAt(faded, checkCentre(i) + QPointF(-5, 0)), colors.green, 40)) << i;
}

TEST_F(TourScenes, QuillWithoutMacsStillNamesThem) {
    TourQuillArtwork scene;
    scene.macs.clear();
    const QImage image = frame(scene, wide, scene.settleTime());
    EXPECT_TRUE(scene.routes().empty());
    EXPECT_FALSE(near(pixelAt(image, QPointF(495, 93)), colors.secondaryLabel, 40));
    // The caption "Your users' Macs" is drawn: some dark ink around (506, 166).
    bool ink = false;
    for (int x = 460; x < 552 && !ink; ++x)
        ink = pixelAt(image, QPointF(x, 166)).lightness() < 180;
    EXPECT_TRUE(ink);
}

TEST_F(TourScenes, DiffBringsInTheAddedLinesThenTheBackupBar) {
    const TourDiffArtwork scene;
    const double thirdLine = 54 + 19 * 2; // the first added line
    const QImage start = frame(scene, diffSize, 0, "tour-diff-start");
    EXPECT_TRUE(looksLike(pixelAt(start, QPointF(200, thirdLine - 6)), colors.controlBackground, 3));
    EXPECT_TRUE(looksLike(pixelAt(start, QPointF(150, 216)), testing::windowColor, 3));

    // Half-way in at 0.575 s: the highlight covers (0.25 + 0.375) of the inner width at alpha 0.065.
    const QImage halfway = frame(scene, diffSize, 0.575, "tour-diff-lines");
    const QColor tinted = pixelAt(halfway, QPointF(9 + 0.625 * 282 - 6, thirdLine - 8));
    EXPECT_TRUE(looksLike(
        tinted, QColor(255 - int(0.065 * (255 - 40)), 255 - int(0.065 * (255 - 180)), 255 - int(0.065 * (255 - 60))),
        3))
        << tinted.name().toStdString();
    EXPECT_TRUE(looksLike(pixelAt(halfway, QPointF(9 + 0.625 * 282 + 6, thirdLine - 8)), colors.controlBackground, 2));

    // At 2.8 s the bar is half-way in, 3 units below its resting place; at the still picture it rests at 202.
    const QImage rising = frame(scene, diffSize, 2.8, "tour-diff-bar");
    EXPECT_TRUE(looksLike(pixelAt(rising, QPointF(150, 203.5)), testing::windowColor, 3));
    const QImage settled = frame(scene, diffSize, scene.settleTime(), "tour-diff-settled");
    EXPECT_TRUE(looksLike(pixelAt(settled, QPointF(110, 204)), colors.quaternaryFill, 4));
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(looksLike(pixelAt(settled, QPointF(285, 54 + 19 * (2 + k))), QColor(227, 245, 230), 4)) << k;

    // From 6.45 s only the card, its header and the grey lines remain.
    const QImage gone = frame(scene, diffSize, 6.46);
    EXPECT_TRUE(looksLike(pixelAt(gone, QPointF(285, thirdLine)), colors.controlBackground, 2));
    EXPECT_TRUE(looksLike(pixelAt(gone, QPointF(150, 216)), testing::windowColor, 2));
}

TEST_F(TourScenes, ReleaseTimelineFillsEachNodeAsTheHeadPassesIt) {
    struct Case {
        double t;
        double x;
        double reached;
    };
    const Case cases[] = {
        {0, 218, 0},    {1.6, 218, 1}, // the head passes Build on its way to Notarize
        {1.6, 300, 0},  {3.7, 300, 1}, // Notarize fills after the head reaches it
        {3.7, 382, 0},  {6.4, 382, 1}, // Sign fills on the last stretch
        {7.45, 218, 0},                // the end fade empties them
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TourReleaseArtwork::reached(c.x, c.t), c.reached, 1e-6) << c.t << " " << c.x;
    EXPECT_NEAR(TourReleaseArtwork::progress(1.6), 0.5, 1e-9);
    EXPECT_NEAR(TourReleaseArtwork::progress(3.7), 0.82, 1e-9);
    EXPECT_NEAR(TourReleaseArtwork::progress(6.4), 1, 1e-9);
}

TEST_F(TourScenes, ReleaseShowsTheBubbleWhileAppleChecksAndTheResultCardAtTheEnd) {
    const TourReleaseArtwork scene;
    const QPointF bubble(300 - 40, 63);
    const QPointF resultCard(520, 155);
    const QPointF buildNode(218 + 12, 104);

    const QImage start = frame(scene, wide, 0, "tour-release-start");
    EXPECT_TRUE(looksLike(pixelAt(start, buildNode), colors.controlBackground, 3));
    EXPECT_TRUE(looksLike(pixelAt(start, bubble), colors.quaternaryFill, 3));
    // The result card waits at 35 %: between the panel and the card's colour.
    const QColor waiting = pixelAt(start, resultCard);
    EXPECT_GT(waiting.red(), colors.quaternaryFill.red());
    EXPECT_LT(waiting.red(), 250);

    const QImage checking = frame(scene, wide, 2.5, "tour-release-checking");
    EXPECT_TRUE(looksLike(pixelAt(checking, bubble), colors.controlBackground, 3));
    EXPECT_TRUE(looksLike(pixelAt(checking, buildNode), colors.accent, 10));

    const QImage settled = frame(scene, wide, scene.settleTime(), "tour-release-settled");
    for (const double x : {218.0, 300.0, 382.0})
        EXPECT_TRUE(looksLike(pixelAt(settled, QPointF(x + 12, 104)), colors.accent, 10)) << x;
    EXPECT_TRUE(looksLike(pixelAt(settled, bubble), colors.quaternaryFill, 3));
    EXPECT_TRUE(looksLike(pixelAt(settled, resultCard), colors.controlBackground, 3));
    // The progress line runs over the whole track.
    EXPECT_TRUE(looksLike(pixelAt(settled, QPointF(420, 104)), colors.accent, 20));
    EXPECT_TRUE(looksLike(pixelAt(start, QPointF(420, 104)), colors.separator, 20));
}

TEST_F(TourScenes, UploadFliesTheFilesIntoTheirSlotsAndShowsTheLiveBadge) {
    const TourUploadArtwork scene;
    // At 1.0 s two files are in the air: the archive past the middle of its path, the copy early on its own.
    EXPECT_GT(scene.flight(0, 1.0), 0.5);
    EXPECT_GT(scene.flight(1, 1.0), 0);
    EXPECT_LT(scene.flight(1, 1.0), 0.25);
    EXPECT_EQ(scene.flight(2, 1.0), 0);
    EXPECT_EQ(scene.flightPoint(0, 0), QPointF(226, 100));
    EXPECT_EQ(scene.flightPoint(2, 1), QPointF(537, 104));

    const QImage start = frame(scene, wide, 0, "tour-upload-start");
    const QImage flying = frame(scene, wide, 1.0, "tour-upload-flying");
    EXPECT_TRUE(
        looksLike(pixelAt(flying, scene.flightPoint(0, scene.flight(0, 1.0)) + QPointF(-10, 0)), colors.accent, 30));
    const QImage settled = frame(scene, wide, scene.settleTime(), "tour-upload-settled");

    const QPointF badgeTop(478, 155);
    EXPECT_TRUE(looksLike(pixelAt(start, badgeTop), colors.quaternaryFill, 3));
    EXPECT_FALSE(near(pixelAt(settled, badgeTop), colors.quaternaryFill, 3));
    EXPECT_GT(pixelAt(settled, badgeTop).green(), pixelAt(settled, badgeTop).red());
    for (const double y : {100.0, 122.0, 168.0}) {
        EXPECT_TRUE(looksLike(pixelAt(settled, QPointF(198, y)), colors.green, 20)) << y;
        EXPECT_FALSE(near(pixelAt(start, QPointF(198, y)), colors.green, 40)) << y;
    }
    // An empty slot shows its file at a quarter; a filled one at full strength.
    for (int j = 0; j < 3; ++j) {
        const QPointF slot(396 + 58 * j + 25, 104);
        EXPECT_TRUE(looksLike(pixelAt(settled, slot), colors.secondaryLabel, 6)) << j;
        EXPECT_FALSE(near(pixelAt(start, slot), colors.secondaryLabel, 30)) << j;
    }
}

} // namespace
} // namespace qm

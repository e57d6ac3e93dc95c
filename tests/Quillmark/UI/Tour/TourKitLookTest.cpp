/*
 * Draws the tour with the kit's own symbols, a style taken from a widget and the program's icon,
 * instead of the fixed test style and symbols. Because those colours can vary with the desktop,
 * the checks are loose: symbols are known, scenes are not blank, the icon is opaque where it
 * should be. Each test also passes pictures to saveFrame under a name of their own.
 */
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Tour/TourDiffArtwork.hpp"
#include "Quillmark/UI/Tour/TourQuillArtwork.hpp"
#include "Quillmark/UI/Tour/TourReleaseArtwork.hpp"
#include "Quillmark/UI/Tour/TourStyleFactory.hpp"
#include "Quillmark/UI/Tour/TourTestSupport.hpp"
#include "Quillmark/UI/Tour/TourUploadArtwork.hpp"

#include <QWidget>

#include <gtest/gtest.h>

namespace qm {
namespace {

/// Every symbol the tour draws, so that none is left out by the kit's painter.
const char* const tourSymbols[] = {
    "chevron.left.forwardslash.chevron.right",
    "hammer.fill",
    "arrow.down",
    "laptopcomputer",
    "checkmark.circle.fill",
    "doc.text",
    "doc.zipper",
    "doc.text.fill",
    "globe",
    "checkmark.seal.fill",
    "signature",
    "hourglass",
    "folder.fill",
    "arrow.uturn.backward",
    "checkmark",
    "eye",
    "key.fill",
    "externaldrive",
    "circle.fill",
};

TEST(TourKitLook, EverySymbolTheTourDrawsIsTheKits) {
    // Each of the 19 symbols gets a cell 56 wide, 1064 in all, holding a 48 × 48 box with a margin
    // of 4 on every side.
    QImage sheet(QSize(int(std::size(tourSymbols)) * 56, 56), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (const char* name : tourSymbols) {
        EXPECT_TRUE(kit::isKnownSymbol(name)) << name;
        kit::paintSymbol(painter, name, QRectF(x + 4, 4, 48, 48), QColor(40, 40, 40));
        x += 56;
    }
    // Painting has to end before the sheet is saved.
    painter.end();
    testing::saveFrame(sheet, "tour-symbols");
}

TEST(TourKitLook, ScenesInTheDesktopsColoursAndSymbols) {
    QWidget host;
    const TourStyle style = tourStyleFor(host);
    // Stops here without symbols, as the scenes below are drawn with this style.
    ASSERT_NE(style.symbols, nullptr);
    const TourQuillArtwork quill;
    const TourReleaseArtwork release;
    const TourUploadArtwork upload;
    const TourDiffArtwork diff;
    // Each row gives a scene, its design size, the time in seconds and the picture's name. The
    // diff is taken at its settle time, the others while their animation is still under way.
    const std::tuple<const TourScene*, QSizeF, double, std::string> frames[] = {
        {&quill, QSizeF(600, 220), 2.2, "tour-quill-kit"},
        {&release, QSizeF(600, 220), 2.5, "tour-release-kit"},
        {&upload, QSizeF(600, 220), 1.0, "tour-upload-kit"},
        {&diff, QSizeF(300, 236), 5.4, "tour-diff-kit"},
    };
    for (const auto& [scene, design, t, name] : frames) {
        const QImage image = testing::renderScene(*scene, design, t, style);
        // Something was drawn in the scene's own colours, not only the window under it.
        EXPECT_NE(image.pixelColor(int(design.width()), int(design.height()) / 2), testing::windowColor) << name;
        testing::saveFrame(image, name);
    }
}

TEST(TourKitLook, TheProgramsOwnIconIsDrawnAtAnySize) {
    for (const int pixels : {16, 112, 312}) {
        const QImage image = kit::quillmarkIconImage(pixels);
        // A wrong size ends the test here, before pixels are read at positions derived from it.
        ASSERT_EQ(image.size(), QSize(pixels, pixels));
        // A filled tile with transparent corners.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << pixels;
        // Centred across and a fifth of the way down, for example (56, 22) at 112 pixels, where
        // the tile must be fully opaque.
        EXPECT_EQ(qAlpha(image.pixel(pixels / 2, pixels / 5)), 255) << pixels;
    }
    EXPECT_FALSE(kit::quillmarkIcon().pixmap(64, 64).isNull());
    testing::saveFrame(kit::quillmarkIconImage(312), "quillmark-icon");
}

} // namespace
} // namespace qm

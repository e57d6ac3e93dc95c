/*
 * Checks the easing functions, the rounded-square path, the measuring of a symbol's visible ink
 * and the elements a canvas can draw. The drawing tests paint into small in-memory images and
 * compare either single pixels with expected colours or two whole images with each other. Symbols
 * come from test doubles reached through the style, so the expected shapes don't depend on a real
 * icon set. Where a test reads an image it paints itself, the painter is ended first.
 */
#include "Quillmark/UI/Tour/TourDrawingKit.hpp"
#include "Quillmark/UI/Tour/TourTestSupport.hpp"

#include <QPainter>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::distinctColors;
using testing::looksLike;
using testing::SquareSymbols;

// The eased value follows u * u * (3 - 2 * u), where u is the elapsed share of the phase clamped
// to 0..1. For t = 0.25 that is 0.0625 * 2.5 = 0.15625; for t = 0.575 in a phase from 0.4 lasting
// 0.35, u is 0.5 and so is the result.
TEST(TourEasing, SmoothstepClampsAndEasesEachPhase) {
    struct Case {
        double t, start, duration, expected;
    };
    const Case cases[] = {
        {-1, 0, 1, 0},    // before the phase
        {0, 0, 1, 0},     // at its start
        {0.5, 0, 1, 0.5}, // half-way is symmetric
        {0.25, 0, 1, 0.15625},
        {1, 0, 1, 1},     // at its end
        {3, 0, 1, 1},     // after it
        {1.3, 0.3, 1, 1}, // the hammer has arrived at 1.3 s
        {0.575, 0.4, 0.35, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ease(c.t, c.start, c.duration), c.expected, 1e-9) << c.t << " " << c.start << " " << c.duration;
}

TEST(TourEasing, QuadraticPointRunsFromStartThroughTheCurveToEnd) {
    const std::array<QPointF, 3> route{QPointF(366, 88), QPointF(430, 53), QPointF(476, 46)};
    EXPECT_EQ(quadraticPoint(route, 0), route[0]);
    EXPECT_EQ(quadraticPoint(route, 1), route[2]);
    // Half-way, a quadratic curve weighs its three points 1 : 2 : 1. Here that gives x = (366 +
    // 860 + 476) / 4 = 425.5 and y = (88 + 106 + 46) / 4 = 60, so the curve is pulled towards its
    // middle point without reaching it.
    const QPointF middle = quadraticPoint(route, 0.5);
    const QPointF expected = (route[0] + 2 * route[1] + route[2]) / 4;
    EXPECT_NEAR(middle.x(), expected.x(), 1e-9);
    EXPECT_NEAR(middle.y(), expected.y(), 1e-9);
}

TEST(TourDrawingKit, SquircleFillsItsRectWithRoundedCorners) {
    const QRectF rect(68, 52, 72, 72);
    const QPainterPath path = squirclePath(rect);
    EXPECT_NEAR(path.boundingRect().left(), rect.left(), 0.01);
    EXPECT_NEAR(path.boundingRect().right(), rect.right(), 0.01);
    EXPECT_NEAR(path.boundingRect().top(), rect.top(), 0.01);
    EXPECT_NEAR(path.boundingRect().bottom(), rect.bottom(), 0.01);
    EXPECT_TRUE(path.contains(rect.center()));
    // Much squarer than a circle, but the very corner stays outside.
    EXPECT_TRUE(path.contains(rect.topLeft() + QPointF(8, 8)));
    // The two probes bracket the corner's shape. The point 8 units in is about 39.6 from the
    // centre, so an inscribed circle of radius 36 would already exclude it; the point 1 unit in is
    // about 49.5 away and must be cut off by the rounding.
    EXPECT_FALSE(path.contains(rect.topLeft() + QPointF(1, 1)));
}

// A QImage created from a size and format has uninitialised pixels, so the fill is needed before
// anything is painted or measured.
QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

TEST(TourDrawingKit, MeasureInkFindsTheVisiblePixelsAndTheirOpticalCentre) {
    // A wholly transparent image, or one whose alpha never exceeds 0.1, has no ink: the unit box.
    for (const int alpha : {0, 25}) {
        QImage faint = transparentImage(20, 20);
        // An alpha of 25 is 25 / 255 = 0.098, just under the 0.1 limit; 26 would be about 0.102
        // and count as ink.
        faint.fill(QColor(0, 0, 0, alpha));
        const Ink ink = measureInk(faint);
        EXPECT_EQ(ink.bounds, QRectF(0, 0, 1, 1)) << alpha;
        EXPECT_EQ(ink.center, QPointF(0.5, 0.5)) << alpha;
    }
    // A null image has no width or height to divide by, and must give the same unit box.
    EXPECT_EQ(measureInk(QImage()).bounds, QRectF(0, 0, 1, 1));

    // A 10 × 10 square from (5, 5) in a 20 × 20 image: the box is its pixels, the centre its middle.
    QImage square = transparentImage(20, 20);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the image is measured.
    QPainter(&square).fillRect(QRect(5, 5, 10, 10), Qt::black);
    const Ink squareInk = measureInk(square);
    // Ink is given as fractions of the image size, from the top left: 5 / 20 = 0.25 for the origin
    // and 10 / 20 = 0.5 for the extent.
    EXPECT_EQ(squareInk.bounds, QRectF(0.25, 0.25, 0.5, 0.5));
    EXPECT_NEAR(squareInk.center.x(), 0.5, 1e-9);
    EXPECT_NEAR(squareInk.center.y(), 0.5, 1e-9);

    // A glyph heavy at the bottom (a wide bar under a thin stem): its optical centre lies below the box's middle.
    QImage heavy = transparentImage(20, 20);
    {
        QPainter painter(&heavy);
        painter.fillRect(QRect(9, 2, 2, 12), Qt::black);
        painter.fillRect(QRect(2, 14, 16, 4), Qt::black);
    }
    const Ink heavyInk = measureInk(heavy);
    // The box runs from 0.1 to 0.9 of the height, with its middle at 0.5. A plain average over the
    // inked pixels (24 in the stem around y = 8, 64 in the bar around y = 16) would lie near 13.8
    // / 20 = 0.69. Only the side and the lower limit are asserted, not an exact value.
    EXPECT_GT(heavyInk.center.y(), heavyInk.bounds.center().y());
    EXPECT_LT(heavyInk.center.y(), heavyInk.bounds.bottom());
}

TEST(TourDrawingKit, InkIsMeasuredOncePerSymbolName) {
    const SquareSymbols symbols;
    const TourStyle style = testing::testStyle(&symbols);
    // The cache is declared before the canvas and so outlives it. Its counter is read after each
    // drawing, which works because the canvas fills this very object.
    InkCache inks;
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TourCanvas canvas(painter, style, QSizeF(100, 100), inks);
    canvas.drawInkCenteredSymbol("hammer.fill", QRectF(0, 0, 50, 50), 20, 1);
    // Another rectangle, size and opacity for the same name must reuse the first measurement,
    // because ink is stored as fractions that hold at every size.
    canvas.drawInkCenteredSymbol("hammer.fill", QRectF(50, 50, 50, 50), 30, 0.5);
    EXPECT_EQ(inks.measurements(), 1U);
    canvas.drawInkCenteredSymbol("globe", QRectF(0, 0, 50, 50), 20, 1);
    EXPECT_EQ(inks.measurements(), 2U);
    // A name without an image is neither measured nor drawn.
    canvas.drawInkCenteredSymbol("unknown.symbol", QRectF(0, 0, 50, 50), 20, 1);
    EXPECT_EQ(inks.measurements(), 2U);
}

/// Paints a symbol whose ink fills only the lower-right quarter of its image box.
class CornerSymbol final : public TourSymbols {
public:
    // Any name gets a square image box as wide as the point size, so no symbol is unknown here.
    std::optional<QSizeF> imageSize(std::string_view, const SymbolLook& look) const override {
        return QSizeF(look.pointSize, look.pointSize);
    }
    void paint(QPainter& painter, std::string_view, const QRectF& box, const SymbolLook& look) const override {
        painter.fillRect(QRectF(box.center(), box.size() / 2), look.primary);
    }
};

TEST(TourDrawingKit, InkCentredSymbolSpansItsSizeAroundTheRectCentreWhateverItsPadding) {
    const CornerSymbol symbols;
    TourStyle style = testing::testStyle(&symbols);
    InkCache inks;
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        TourCanvas canvas(painter, style, QSizeF(100, 100), inks);
        // The ink is the lower-right half of the box in both directions, so ink 40 wide from 30 to
        // 70 needs an image box 80 wide starting at -10. Fitting and centring the box itself would
        // leave ink only from 50 to 70, and the pixel at (31, 31) would stay black.
        canvas.drawInkCenteredSymbol("corner", QRectF(20, 20, 60, 60), 40, 1);
    }
    // The visible ink is 40 wide and high, centred on (50, 50): white from 30 to 70 on both axes.
    EXPECT_TRUE(looksLike(image.pixelColor(31, 31), Qt::white));
    // The probes keep a pixel or more away from the edges at 30 and 70, so edge smoothing doesn't
    // decide the result.
    EXPECT_TRUE(looksLike(image.pixelColor(68, 68), Qt::white));
    EXPECT_TRUE(looksLike(image.pixelColor(28, 50), Qt::black));
    EXPECT_TRUE(looksLike(image.pixelColor(72, 50), Qt::black));
    EXPECT_TRUE(looksLike(image.pixelColor(50, 28), Qt::black));
}

// Runs one drawing on a fresh window-coloured image with its own empty ink cache. Nothing carries
// over between calls, which lets tests compare two results pixel for pixel.
QImage drawOn(const std::function<void(TourCanvas&)>& draw, const TourSymbols* symbols) {
    const TourStyle style = testing::testStyle(symbols);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(testing::windowColor);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    InkCache inks;
    TourCanvas canvas(painter, style, QSizeF(200, 200), inks);
    draw(canvas);
    // Locals are destroyed only after the return value is set up, so without this the painter
    // would still be active on the image being returned.
    painter.end();
    return image;
}

TEST(TourDrawingKit, ElementsAtOpacityZeroDrawNothing) {
    const SquareSymbols symbols;
    const QImage blank = drawOn([](TourCanvas&) {}, &symbols);
    const std::pair<const char*, std::function<void(TourCanvas&)>> elements[] = {
        {"pill", [](TourCanvas& c) { c.drawSymbolPill("arrow.down", c.colors().accent, QPointF(100, 100), 0); }},
        {"faded card", [](TourCanvas& c) { c.drawFadedCard(QRectF(40, 40, 100, 100), 12, 0); }},
        {"tile", [](TourCanvas& c) { c.drawAppIconTile(QRectF(40, 40, 100, 100), 0); }},
        {"layer",
         [](TourCanvas& c) {
             // An opacity below zero must behave like zero: the badge drawn inside the layer may
             // not show.
             c.withOpacity(-0.2, QRectF(0, 0, 200, 200),
                           [](TourCanvas& l) { l.drawDoneBadge(QRectF(90, 90, 20, 20)); });
         }},
    };
    for (const auto& [name, draw] : elements)
        EXPECT_EQ(drawOn(draw, &symbols), blank) << name;
}

TEST(TourDrawingKit, FadedCardAtFullOpacityIsTheCardAndBelowItFadesAsOne) {
    const SquareSymbols symbols;
    const QRectF rect(40, 40, 100, 100);
    const QImage card = drawOn([&](TourCanvas& c) { c.drawCard(rect, 12); }, &symbols);
    EXPECT_EQ(drawOn([&](TourCanvas& c) { c.drawFadedCard(rect, 12, 1); }, &symbols), card);

    const QImage half = drawOn([&](TourCanvas& c) { c.drawFadedCard(rect, 12, 0.5); }, &symbols);
    // Fill and border at half strength over the window colour: the border is not drawn darker where it overlaps
    // the fill.
    const QColor fill = half.pixelColor(90, 90);
    // Half-way between the window's 246 and a white fill of 255 is 250.5, hence 250 with a small
    // tolerance.
    EXPECT_TRUE(looksLike(fill, QColor(250, 250, 250), 3)) << fill.name().toStdString();
    // The rectangle's top edge is at y = 40, so this pixel lies on the border.
    const QColor border = half.pixelColor(90, 40);
    const QColor fullBorder = card.pixelColor(90, 40);
    EXPECT_TRUE(looksLike(
        border, QColor((fullBorder.red() + 246) / 2, (fullBorder.green() + 246) / 2, (fullBorder.blue() + 246) / 2),
        4));
}

TEST(TourDrawingKit, PillAndBadgeSitWhereTheyAreAsked) {
    const SquareSymbols symbols;
    const QImage image = drawOn(
        [](TourCanvas& c) {
            // Centred on (50, 50), a 26 × 18 capsule covers x from 37 to 63 and y from 41 to 59.
            // The probe at x = 39 is therefore inside, while y = 40 and x = 65 are just outside.
            c.drawSymbolPill("arrow.down", c.colors().orange, QPointF(50, 50), 1);
            c.drawDoneBadge(QRectF(130, 130, 20, 20));
        },
        &symbols);
    const auto colors = distinctColors();
    // The capsule around its white symbol, 26 × 18.
    EXPECT_TRUE(looksLike(image.pixelColor(39, 50), colors.orange));
    EXPECT_TRUE(looksLike(image.pixelColor(50, 50), Qt::white));
    EXPECT_TRUE(looksLike(image.pixelColor(50, 40), testing::windowColor));
    EXPECT_TRUE(looksLike(image.pixelColor(65, 50), testing::windowColor));
    // A green disc with its white check and a rim in the control background colour.
    EXPECT_TRUE(looksLike(image.pixelColor(133, 140), colors.green));
    EXPECT_TRUE(looksLike(image.pixelColor(140, 140), Qt::white));
    // One pixel left of the requested rectangle, which starts at 130: the rim lies outside the
    // rectangle, not within it.
    EXPECT_TRUE(looksLike(image.pixelColor(129, 140), colors.controlBackground, 20));
    EXPECT_EQ(symbols.painted, (std::set<std::string>{"arrow.down", "checkmark.circle.fill"}));
}

TEST(TourDrawingKit, TextWidthIsWholePointsAndZeroForNoText) {
    const SquareSymbols symbols;
    // Starting at -1 makes the later check for 0 prove that the call returned it.
    double empty = -1;
    double word = 0;
    double longer = 0;
    drawOn(
        [&](TourCanvas& c) {
            empty = c.textWidth(QString(), 11.5, QFont::DemiBold);
            word = c.textWidth(QStringLiteral("Fennel"), 11.5, QFont::DemiBold);
            longer = c.textWidth(QStringLiteral("Fennel 1.4 is live"), 11.5, QFont::DemiBold);
        },
        &symbols);
    EXPECT_EQ(empty, 0);
    EXPECT_GT(word, 0);
    // A value equal to its own ceiling has no fractional part.
    EXPECT_EQ(word, std::ceil(word));
    EXPECT_GT(longer, word);
}

TEST(TourDrawingKit, UnknownSymbolsLeaveTheRestOfTheElement) {
    const SquareSymbols symbols;
    const QImage image = drawOn(
        [](TourCanvas& c) { c.drawSymbolPill("unknown.symbol", c.colors().accent, QPointF(50, 50), 1); }, &symbols);
    // The capsule stays, with no symbol in it.
    EXPECT_TRUE(looksLike(image.pixelColor(50, 50), distinctColors().accent));
}

} // namespace
} // namespace qm

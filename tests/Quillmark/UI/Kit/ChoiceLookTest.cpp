// One look for a choice drawn as segments or rows, in a light and a dark palette: the chosen one's fill stands 3:1
// apart from the ground the others lie on (WCAG's ratio for a state), and every title reads on what it is drawn on
// (4.5:1), as the screen shows the colours; the segmented control paints exactly that look. The ratio is worked out
// here from WCAG's own formula.
#include "Quillmark/UI/Kit/ChoiceLook.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Support/PaintedContrast.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm::kit {
namespace {

/// WCAG 2's contrast ratio of two opaque colours as the screen shows them (8 bits a channel).
double choiceContrast(const QColor& one, const QColor& other) {
    const auto luminance = [](const QColor& colour) {
        const QColor shown(colour.rgb());
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(shown.redF()) + 0.7152 * linear(shown.greenF()) + 0.0722 * linear(shown.blueF());
    };
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

class ChoiceLookTest : public ::testing::Test {
protected:
    ~ChoiceLookTest() override { QApplication::setPalette(light); }
    const QPalette light = QApplication::palette();
};

TEST_F(ChoiceLookTest, TheChosenOneStandsApartAndEveryTitleReadsOnEachGroundInTheLightAndTheDarkPalette) {
    for (const auto& [name, palette] :
         {std::pair<const char*, QPalette>{"light", light}, {"dark", testing::darkPalette()}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        const QPalette shown = QApplication::palette();
        const struct {
            const char* where;
            QColor ground;
        } grounds[] = {
            {"a segmented control's track", segmentTrack(shown)},
            {"a list on a card's faint fill", opaqueFill(Shade{Tone::label, 0.05}, shown)},
            {"the window", shown.color(QPalette::Window)},
        };
        for (const auto& each : grounds) {
            SCOPED_TRACE(each.where);
            const ChoiceLook look = choiceLook(shown, each.ground);
            EXPECT_GE(choiceContrast(look.chosenFill, look.ground), stateContrast)
                << look.chosenFill.name().toStdString() << " on " << look.ground.name().toStdString();
            EXPECT_GE(choiceContrast(look.chosenText, look.chosenFill), textContrast) << "the chosen title";
            EXPECT_GE(choiceContrast(look.text, look.ground), textContrast) << "an unchosen title";
        }
    }
}

TEST_F(ChoiceLookTest, TheSegmentedControlPaintsTheChosenSegmentApartFromTheOthers) {
    for (const auto& [name, palette] :
         {std::pair<const char*, QPalette>{"light", light}, {"dark", testing::darkPalette()}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        SegmentedControl control({QStringLiteral("ZIP"), QStringLiteral("DMG")});
        control.setSelected(0);
        control.resize(control.sizeHint());
        const QImage painted = control.grab().toImage();
        // Beside the title, on the segment's fill.
        const auto fillOf = [&](int index) {
            const QRect segment = control.segment(index)->geometry();
            return painted.pixelColor(segment.left() + 6, segment.center().y());
        };
        EXPECT_GE(choiceContrast(fillOf(0), fillOf(1)), stateContrast)
            << fillOf(0).name().toStdString() << " beside " << fillOf(1).name().toStdString();
    }
}

} // namespace
} // namespace qm::kit

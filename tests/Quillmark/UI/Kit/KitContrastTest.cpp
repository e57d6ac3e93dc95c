// The kit's text and what it is drawn on stand apart as WCAG asks of text (4.5:1; 3:1 for large bold text), in a
// light and a dark palette and after a switch between them, both colours as the screen shows them: labels,
// secondary text, links, destructive titles, status texts, a selected row's text and the prominent buttons' white
// titles at rest, under the pointer, as the default button and pressed. The ratio is worked out here from WCAG's
// own formula.
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Support/PaintedContrast.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qm::kit {
namespace {

/// WCAG 2's relative luminance of an opaque colour.
double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

/// `colour` as it shows over the opaque `behind`.
QColor shownOver(const QColor& colour, const QColor& behind) {
    const double a = colour.alphaF();
    return QColor::fromRgbF(static_cast<float>(colour.redF() * a + behind.redF() * (1 - a)),
                            static_cast<float>(colour.greenF() * a + behind.greenF() * (1 - a)),
                            static_cast<float>(colour.blueF() * a + behind.blueF() * (1 - a)));
}

/// A colour as the screen shows it: 8 bits a channel.
QColor onScreen(const QColor& colour) {
    return QColor::fromRgb(colour.rgb());
}

/// WCAG 2's contrast ratio of text over an opaque background, both as the screen shows them.
double wcagContrast(const QColor& text, const QColor& background) {
    const double one = relativeLuminance(onScreen(shownOver(text, onScreen(background))));
    const double other = relativeLuminance(onScreen(background));
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

/// The backgrounds the kit draws text on: the window, text boxes and controls, a card's faint fill and a card's on a
/// card, a segmented control's track on the window and on a card, a selected row's tint over the sidebar's fill.
std::vector<std::pair<const char*, QColor>> backgrounds(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor card = shownOver(color(Tone::quaternaryFill, palette), window);
    const QColor selected = shownOver(color(Shade{Tone::accent, 0.22}, palette), card);
    return {{"the window", window},
            {"a text box", palette.color(QPalette::Base)},
            {"a card", card},
            {"a card on a card", shownOver(color(Tone::quaternaryFill, palette), card)},
            {"a segmented control's track", shownOver(color(Shade{Tone::label, 0.07}, palette), window)},
            {"a segmented control's track on a card", shownOver(color(Shade{Tone::label, 0.07}, palette), card)},
            {"a selected row", selected}};
}

/// The least contrast of `text` with what `button` paints inside its bezel, its title left out.
double leastOnFace(QPushButton& button, const QColor& text) {
    const QImage face = button.grab().toImage();
    double least = 21;
    for (int y = 6; y < face.height() - 6; ++y)
        for (int x = 6; x < face.width() - 6; ++x)
            least = std::min(least, wcagContrast(text, face.pixelColor(x, y)));
    return least;
}

class KitContrastTest : public ::testing::Test {
protected:
    ~KitContrastTest() override { QApplication::setPalette(light); }
    const QPalette light = QApplication::palette();
};

TEST_F(KitContrastTest, EveryTextStandsApartFromWhatItIsDrawnOnInTheLightAndTheDarkPalette) {
    // Made in the light palette on a shown window: in the dark one they are read after a switch while they show.
    QWidget window;
    auto* link = linkButton(QStringLiteral("See All"), Tone::accent, 13);
    auto* quiet = linkButton(QStringLiteral("Show Log"), Tone::secondaryLabel, 13);
    auto* remove = pushButton(QStringLiteral("Remove"), ControlSize::regular);
    markDestructive(*remove);
    auto* row = new QHBoxLayout(&window);
    for (QPushButton* button : {link, quiet, remove})
        row->addWidget(button);
    window.show();
    const auto title = [](const QPushButton& button) { return button.palette().color(QPalette::ButtonText); };
    const struct {
        const char* what;
        std::function<QColor(const QPalette&)> text;
    } texts[] = {
        {"a label", [](const QPalette& p) { return color(Tone::label, p); }},
        {"a secondary label", [](const QPalette& p) { return color(Tone::secondaryLabel, p); }},
        {"a link button's title", [&](const QPalette&) { return title(*link); }},
        {"a secondary link button's title", [&](const QPalette&) { return title(*quiet); }},
        {"a destructive button's title", [&](const QPalette&) { return title(*remove); }},
        {"green status text", [](const QPalette& p) { return textColor(Tone::green, p); }},
        {"orange status text", [](const QPalette& p) { return textColor(Tone::orange, p); }},
        {"red status text", [](const QPalette& p) { return textColor(Tone::red, p); }},
        {"accent text", [](const QPalette& p) { return textColor(Tone::accent, p); }},
    };
    for (const auto& [name, palette] :
         {std::pair<const char*, QPalette>{"light", light}, {"dark", testing::darkPalette()}, {"light again", light}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        // As the running app does: the window takes the new palette on to its children from its event queue.
        QCoreApplication::processEvents();
        const QPalette shown = QApplication::palette();
        for (const auto& text : texts)
            for (const auto& [where, background] : backgrounds(shown))
                EXPECT_GE(wcagContrast(text.text(shown), background), textContrast)
                    << text.what << " on " << where << ": " << text.text(shown).name(QColor::HexArgb).toStdString()
                    << " on " << background.name().toStdString();
        EXPECT_GE(wcagContrast(shown.color(QPalette::HighlightedText), shown.color(QPalette::Highlight)), textContrast)
            << "a selected row's text on the selection";
    }
}

TEST_F(KitContrastTest, AProminentButtonsWhiteTitleReadsAtRestUnderThePointerAsTheDefaultAndPressed) {
    for (const auto& [name, palette] :
         {std::pair<const char*, QPalette>{"light", light}, {"dark", testing::darkPalette()}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        const struct {
            const char* state;
            std::function<void(QPushButton&)> put;
        } states[] = {
            {"at rest", [](QPushButton&) {}},
            {"under the pointer", [](QPushButton& b) { b.setAttribute(Qt::WA_UnderMouse); }},
            {"the default button", [](QPushButton& b) { b.setDefault(true); }},
            {"pressed", [](QPushButton& b) { b.setDown(true); }},
        };
        for (const auto& state : states) {
            // No title, so every pixel inside the bezel is the face the title is drawn on.
            const std::unique_ptr<QPushButton> button(pushButton(QString(), ControlSize::large, true));
            button->resize(120, 30);
            state.put(*button);
            const QColor title = button->palette().color(QPalette::ButtonText);
            EXPECT_GE(leastOnFace(*button, title), textContrast) << state.state;
        }
    }
}

} // namespace
} // namespace qm::kit

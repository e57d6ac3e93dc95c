#include "Quillmark/UI/Kit/Palette.hpp"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::kit {

namespace {

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5f;
}

/// `colour` painted over the opaque `behind`.
QColor over(const QColor& colour, const QColor& behind) {
    const double a = colour.alphaF();
    return QColor::fromRgbF(static_cast<float>(colour.redF() * a + behind.redF() * (1 - a)),
                            static_cast<float>(colour.greenF() * a + behind.greenF() * (1 - a)),
                            static_cast<float>(colour.blueF() * a + behind.blueF() * (1 - a)));
}

double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

/// What secondary text is drawn on: the window, text boxes and cards, the faint fill of cards, and the track of a
/// segmented control.
std::vector<QColor> textBackgrounds(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return {window, palette.color(QPalette::Base), over(color(Shade{Tone::label, 0.07}, palette), window),
            over(color(Tone::quaternaryFill, palette), window)};
}

/// `colour` readable on every one of `backgrounds`.
QColor readableOnAll(QColor colour, const std::vector<QColor>& backgrounds) {
    for (int round = 0; round < 2; ++round)
        for (const QColor& background : backgrounds)
            colour = readableOn(colour, background);
    return colour;
}

/// Keeps the application palette's placeholder text readable: it is set again after every palette change, and a
/// palette that already reads is left alone, so setting it ends the round.
class ReadableText final : public QObject {
public:
    using QObject::QObject;

    void apply() {
        QPalette palette = QApplication::palette();
        bool changed = false;
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setCurrentColorGroup(group);
            const QColor window = palette.color(group, QPalette::Window);
            const QColor secondary = palette.color(group, QPalette::PlaceholderText);
            const QColor readable = readableOnAll(over(secondary, window), textBackgrounds(palette));
            if (readable.rgb() != over(secondary, window).rgb()) {
                palette.setColor(group, QPalette::PlaceholderText, readable);
                changed = true;
            }
        }
        if (changed)
            QApplication::setPalette(palette);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }
};

} // namespace

double contrastRatio(const QColor& one, const QColor& other, const QColor& behind) {
    const double a = luminance(over(one, behind));
    const double b = luminance(over(other, behind));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double ratio) {
    const QColor opaque = over(colour, background);
    if (contrastRatio(opaque, background) >= ratio)
        return colour;
    // Towards the end of the scale that stands further from the background, in small steps of the same hue.
    const bool darken = luminance(background) > 0.18;
    const QColor end = darken ? QColor(Qt::black) : QColor(Qt::white);
    QColor moved = opaque;
    for (int step = 1; step <= 100 && contrastRatio(moved, background) < ratio; ++step) {
        const double t = step / 100.0;
        moved = QColor::fromRgbF(static_cast<float>(opaque.redF() + (end.redF() - opaque.redF()) * t),
                                 static_cast<float>(opaque.greenF() + (end.greenF() - opaque.greenF()) * t),
                                 static_cast<float>(opaque.blueF() + (end.blueF() - opaque.blueF()) * t));
    }
    return moved;
}

QColor textColor(Tone tone, const QPalette& palette) {
    return readableOnAll(over(color(tone, palette), palette.color(QPalette::Window)), textBackgrounds(palette));
}

void keepTextReadable() {
    static auto* const keeper = [] {
        auto* made = new ReadableText(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    keeper->apply();
}

QColor color(Tone tone, const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::label:
        return text;
    case Tone::secondaryLabel:
        // The palette's own dimmed text, which labels of this tone use as their foreground role.
        return palette.color(QPalette::PlaceholderText);
    case Tone::tertiaryLabel:
        return withAlpha(text, 0.36);
    case Tone::quaternaryLabel:
        return withAlpha(text, 0.18);
    case Tone::accent:
        return palette.color(QPalette::Highlight);
    case Tone::separator:
        return withAlpha(text, isDark(palette) ? 0.22 : 0.12);
    case Tone::controlBackground:
        return palette.color(QPalette::Base);
    case Tone::textBackground:
        return palette.color(QPalette::Base);
    case Tone::quaternaryFill:
        return withAlpha(text, isDark(palette) ? 0.08 : 0.05);
    case Tone::green:
        return systemGreen();
    case Tone::orange:
        return systemOrange();
    case Tone::red:
        return systemRed();
    }
    return text;
}

QColor color(const Shade& shade, const QPalette& palette) {
    return withAlpha(color(shade.tone, palette), shade.alpha);
}

} // namespace qm::kit

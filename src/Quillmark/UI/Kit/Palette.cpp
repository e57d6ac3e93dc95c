#include "Quillmark/UI/Kit/Palette.hpp"

namespace qm::kit {

namespace {

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5f;
}

} // namespace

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

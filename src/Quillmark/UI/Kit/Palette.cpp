#include "Quillmark/UI/Kit/Palette.hpp"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <functional>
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

/// `colour` as the screen shows it: 8 bits a channel.
QColor rounded(const QColor& colour) {
    return QColor::fromRgba(colour.rgba());
}

/// What text is drawn on, fills laid over fills as the screens lay them: the window, text boxes, the faint fill of
/// cards and of a card on a card, a segmented control's track on the window and on a card, a selected row's tint
/// over a sidebar's fill, and for a status's text a status pill on such a row. Contrast depends on lightness alone, so
/// these deepest stacks stand for the lighter ones (a chosen row's fainter tint, a card tinted green).
std::vector<QColor> textBackgrounds(const QPalette& palette, bool withPills) {
    const QColor window = palette.color(QPalette::Window);
    const QColor card = over(color(Tone::quaternaryFill, palette), window);
    const QColor selected = over(color(Shade{Tone::accent, 0.22}, palette), card);
    std::vector<QColor> backgrounds{window,
                                    palette.color(QPalette::Base),
                                    card,
                                    over(color(Tone::quaternaryFill, palette), card),
                                    over(color(Shade{Tone::label, 0.07}, palette), window),
                                    over(color(Shade{Tone::label, 0.07}, palette), card),
                                    selected};
    if (withPills)
        for (const Tone status : {Tone::green, Tone::orange, Tone::red, Tone::accent})
            backgrounds.push_back(over(color(Shade{status, 0.18}, palette), selected));
    return backgrounds;
}

/// `colour` standing `ratio` apart from every one of `backgrounds`.
QColor readableOnAll(QColor colour, const std::vector<QColor>& backgrounds, double ratio = textContrast) {
    for (int round = 0; round < 2; ++round)
        for (const QColor& background : backgrounds)
            colour = readableOn(colour, background, ratio);
    return colour;
}

/// Keeps the application palette's placeholder text (every secondary label's colour) readable on what text is
/// drawn on, and the selection (the accent) readable under its highlighted text: they are set again after every
/// palette change, and a palette that already reads is left alone, so setting it ends the round.
class ReadableText final : public QObject {
public:
    using QObject::QObject;

    void apply() {
        QPalette palette = QApplication::palette();
        bool changed = false;
        const auto keep = [&](QPalette::ColorGroup group, QPalette::ColorRole role, const QColor& readable) {
            if (readable.rgba() != palette.color(group, role).rgba()) {
                palette.setColor(group, role, readable);
                changed = true;
            }
        };
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setCurrentColorGroup(group);
            // First the selection, since the tint of a selected row, which secondary text must read on, is made of it.
            keep(
                group, QPalette::Highlight,
                readableOn(palette.color(group, QPalette::Highlight), palette.color(group, QPalette::HighlightedText)));
            const QColor window = palette.color(group, QPalette::Window);
            const QColor secondary = over(palette.color(group, QPalette::PlaceholderText), window);
            const QColor readable = readableOnAll(secondary, textBackgrounds(palette, false));
            if (readable.rgb() != rounded(secondary).rgb())
                keep(group, QPalette::PlaceholderText, readable);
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

QColor shownOver(const QColor& colour, const QColor& behind) {
    return rounded(over(colour, behind));
}

QColor readableOn(const QColor& colour, const QColor& background, double ratio) {
    const QColor behind = rounded(background);
    const QColor opaque = over(colour, behind);
    const auto reads = [&](const QColor& moved) { return contrastRatio(moved, behind) >= ratio; };
    if (reads(rounded(opaque)))
        return colour;
    // Towards the end of the scale that stands further from the background.
    return movedUntil(opaque, luminance(behind) > 0.18, reads);
}

QColor movedUntil(const QColor& colour, bool darker, const std::function<bool(const QColor&)>& reads) {
    const QColor end = darker ? QColor(Qt::black) : QColor(Qt::white);
    QColor moved = rounded(colour);
    for (int step = 1; step <= 100 && !reads(moved); ++step) {
        const double t = step / 100.0;
        moved = rounded(QColor::fromRgbF(static_cast<float>(colour.redF() + (end.redF() - colour.redF()) * t),
                                         static_cast<float>(colour.greenF() + (end.greenF() - colour.greenF()) * t),
                                         static_cast<float>(colour.blueF() + (end.blueF() - colour.blueF()) * t),
                                         colour.alphaF()));
    }
    return moved;
}

QColor textColor(Tone tone, const QPalette& palette, double ratio) {
    return readableOnAll(over(color(tone, palette), palette.color(QPalette::Window)), textBackgrounds(palette, true),
                         ratio);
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

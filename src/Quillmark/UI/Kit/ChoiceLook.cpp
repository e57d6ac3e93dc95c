#include "Quillmark/UI/Kit/ChoiceLook.hpp"

#include <optional>

namespace qm::kit {

namespace {

struct ChosenLook {
    QColor fill;
    QColor text;
};

/// The accent taken away from `text` (towards black under white text, towards white under black) until `text` reads
/// on it and it stands apart from `ground`; none when it never does.
std::optional<ChosenLook> chosenWith(const QColor& text, const QColor& accent, const QColor& ground) {
    const auto reads = [&](const QColor& fill) {
        return contrastRatio(text, fill) >= textContrast && contrastRatio(fill, ground) >= stateContrast;
    };
    const QColor fill = movedUntil(accent, text == QColor(Qt::white), reads);
    return reads(fill) ? std::optional(ChosenLook{fill, text}) : std::nullopt;
}

} // namespace

ChoiceLook choiceLook(const QPalette& palette, const QColor& ground) {
    const QColor base = QColor(ground.rgb());
    const QColor accent = shownOver(color(Tone::accent, palette), base);
    // White titles on a darkened accent on a light ground, black ones on a lightened accent on a dark ground: the
    // one that keeps closer to the accent.
    std::optional<ChosenLook> chosen = chosenWith(Qt::white, accent, base);
    if (const auto black = chosenWith(Qt::black, accent, base);
        black && (!chosen || contrastRatio(black->fill, accent) < contrastRatio(chosen->fill, accent)))
        chosen = black;
    if (!chosen) // an accent no shade of which works: the primary colour, with the ground's colour on it
        chosen = ChosenLook{shownOver(color(Tone::label, palette), base), base};
    ChoiceLook look;
    look.ground = base;
    look.text = readableOn(shownOver(color(Tone::secondaryLabel, palette), base), base);
    look.chosenFill = chosen->fill;
    look.chosenText = chosen->text;
    look.disabledChosenFill = shownOver(color(Shade{Tone::label, 0.16}, palette), base);
    return look;
}

QColor opaqueFill(const Shade& fill, const QPalette& palette) {
    return shownOver(color(fill, palette), palette.color(QPalette::Window));
}

QColor segmentTrack(const QPalette& palette) {
    return opaqueFill(Shade{Tone::label, 0.07}, palette);
}

} // namespace qm::kit

#include "Quillmark/UI/Kit/ChoiceLook.hpp"

#include <optional>

namespace qm::kit {

namespace {

/// `colour` painted over the opaque `behind`, as the screen shows it: whole 8-bit channels.
QColor shownOnScreen(const QColor& colour, const QColor& behind) {
    const double a = colour.alphaF();
    const auto mix = [a](double front, double back) { return static_cast<float>(front * a + back * (1 - a)); };
    const QColor mixed = QColor::fromRgbF(mix(colour.redF(), behind.redF()), mix(colour.greenF(), behind.greenF()),
                                          mix(colour.blueF(), behind.blueF()));
    return QColor(mixed.rgb());
}

/// `from` taken the fraction `t` of the way to `end`, in whole 8-bit channels.
QColor towards(const QColor& from, const QColor& end, double t) {
    const auto step = [t](double a, double b) { return static_cast<float>(a + (b - a) * t); };
    return QColor(QColor::fromRgbF(step(from.redF(), end.redF()), step(from.greenF(), end.greenF()),
                                   step(from.blueF(), end.blueF()))
                      .rgb());
}

/// `colour` taken towards black or white, whichever stands further from `ground`, until it stands `ratio` apart as
/// the screen shows both.
QColor readableAsShown(const QColor& colour, const QColor& ground, double ratio) {
    const QColor start = shownOnScreen(colour, ground);
    const QColor end =
        contrastRatio(Qt::black, ground) >= contrastRatio(Qt::white, ground) ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 100; ++step)
        if (const QColor moved = towards(start, end, step / 100.0); contrastRatio(moved, ground) >= ratio)
            return moved;
    return end;
}

struct ChosenLook {
    QColor fill;
    QColor text;
    int steps;
};

/// The accent taken away from `text` (towards black under white text, towards white under black) until `text` reads
/// on it and it stands apart from `ground`; none when it never does.
std::optional<ChosenLook> chosenWith(const QColor& text, const QColor& accent, const QColor& ground) {
    const QColor away = text == QColor(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 100; ++step) {
        const QColor fill = towards(accent, away, step / 100.0);
        if (contrastRatio(text, fill) >= textContrast && contrastRatio(fill, ground) >= stateContrast)
            return ChosenLook{fill, text, step};
    }
    return std::nullopt;
}

} // namespace

ChoiceLook choiceLook(const QPalette& palette, const QColor& ground) {
    const QColor base = QColor(ground.rgb());
    const QColor accent = shownOnScreen(color(Tone::accent, palette), base);
    // White titles on a darkened accent on a light ground, black ones on a lightened accent on a dark ground: the
    // one that keeps closer to the accent.
    std::optional<ChosenLook> chosen = chosenWith(Qt::white, accent, base);
    if (const auto black = chosenWith(Qt::black, accent, base); black && (!chosen || black->steps < chosen->steps))
        chosen = black;
    const QColor label = shownOnScreen(color(Tone::label, palette), base);
    if (!chosen) // an accent no shade of which works: the primary colour, with the ground's colour on it
        chosen = ChosenLook{label, base, 0};
    ChoiceLook look;
    look.ground = base;
    look.text = readableAsShown(color(Tone::secondaryLabel, palette), base, textContrast);
    look.chosenFill = chosen->fill;
    look.chosenText = chosen->text;
    look.disabledChosenFill = shownOnScreen(color(Shade{Tone::label, 0.16}, palette), base);
    return look;
}

QColor opaqueFill(const Shade& fill, const QPalette& palette) {
    return shownOnScreen(color(fill, palette), palette.color(QPalette::Window));
}

QColor segmentTrack(const QPalette& palette) {
    return opaqueFill(Shade{Tone::label, 0.07}, palette);
}

} // namespace qm::kit

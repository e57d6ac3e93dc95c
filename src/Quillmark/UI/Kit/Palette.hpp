#pragma once

#include <QColor>
#include <QPalette>

#include <functional>

namespace qm::kit {

/// The colours screens use, by meaning. The system's dynamic ones come from the widget's palette at paint time,
/// so they follow a palette change (light and dark); green, orange and red are fixed.
enum class Tone {
    label,             ///< primary text
    secondaryLabel,    ///< explanatory text
    tertiaryLabel,     ///< faint text and idle symbols
    quaternaryLabel,   ///< tracks and hairline marks
    accent,            ///< the highlight colour
    separator,         ///< card borders and dividers
    controlBackground, ///< the background of controls and cards that stand out
    textBackground,    ///< the background of text boxes
    quaternaryFill,    ///< the faintest fill (default card fill)
    green,
    orange,
    red,
};

/// A tone with an opacity, the way cards and badges name their fills.
struct Shade {
    Tone tone = Tone::label;
    double alpha = 1.0;
    bool operator==(const Shade&) const = default;
};

/// The least contrast text needs against what it is drawn on: 4.5:1, or 3:1 for large text (18 points, or 14
/// points bold).
inline constexpr double textContrast = 4.5;
inline constexpr double largeTextContrast = 3.0;
/// The least contrast a picture needs that is all a control shows (a toolbar's symbol, a page dot): 3:1.
inline constexpr double pictureContrast = 3.0;

/// How two colours stand apart as text and background, from 1 (the same) to 21 (black on white): the relative
/// luminance of the lighter plus 0.05 over that of the darker plus 0.05. A colour that isn't opaque counts as
/// painted over `behind`.
double contrastRatio(const QColor& one, const QColor& other, const QColor& behind = Qt::white);
/// `colour` painted over the opaque `behind`, as the screen shows it: 8 bits a channel, opaque.
QColor shownOver(const QColor& colour, const QColor& behind);
/// The one readability rule: `colour` taken towards black (`darker`) or white in small steps of the same hue, only
/// as far as it must go for `reads` to accept it as the screen shows it (8 bits a channel).
QColor movedUntil(const QColor& colour, bool darker, const std::function<bool(const QColor&)>& reads);
/// `colour` taken towards black (on a light background) or white (on a dark one) only as far as it must go to
/// stand `ratio` apart from `background`, both as the screen shows them: the same hue, readable. A colour that
/// already reads comes back as it is.
QColor readableOn(const QColor& colour, const QColor& background, double ratio = textContrast);
/// The colour of a tone as text on what the screens draw text on (the window, text boxes, cards, a segmented
/// control's track, a selected row and a status pill on it): its own colour where that reads there, else the
/// nearest that does (the accent as a link, a status in green, orange or red). A control's picture asks for
/// `pictureContrast` instead.
QColor textColor(Tone tone, const QPalette& palette, double ratio = textContrast);
/// Makes the application's palette keep its secondary text (the placeholder colour every explanatory label uses)
/// readable where `textColor` reads, and its selection colour readable under the selected text, now and after every
/// palette change (light and dark). The program and the UI tests install it at start.
void keepTextReadable();

/// The colour of a tone in a palette (the active colour group).
QColor color(Tone tone, const QPalette& palette);
/// The colour of a shade: its tone's colour with the alpha multiplied in.
QColor color(const Shade& shade, const QPalette& palette);

/// The fixed colours.
inline QColor systemGreen() {
    return QColor::fromRgbF(0.20f, 0.70f, 0.33f);
}
inline QColor systemOrange() {
    return QColor::fromRgbF(0.98f, 0.58f, 0.0f);
}
inline QColor systemRed() {
    return QColor::fromRgbF(0.92f, 0.25f, 0.21f);
}

/// The other fixed colours icon badges are painted in (the Settings window's rows and sidebar).
inline QColor systemBlue() {
    return QColor::fromRgbF(0.0f, 0.48f, 1.0f);
}
inline QColor systemIndigo() {
    return QColor::fromRgbF(0.35f, 0.34f, 0.84f);
}
inline QColor systemTeal() {
    return QColor::fromRgbF(0.19f, 0.69f, 0.78f);
}
inline QColor systemCyan() {
    return QColor::fromRgbF(0.2f, 0.68f, 0.9f);
}
inline QColor systemYellow() {
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f);
}
inline QColor systemBrown() {
    return QColor::fromRgbF(0.64f, 0.52f, 0.37f);
}
inline QColor systemGray() {
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f);
}
/// An opaque grey of the given white level (0 black, 1 white).
inline QColor grey(double white) {
    const auto level = static_cast<float>(white);
    return QColor::fromRgbF(level, level, level);
}

} // namespace qm::kit

/*
 * Takes the desktop's general or fixed-width font and overrides only its size and weight, so the
 * family stays the desktop's choice.
 */
#include "Quillmark/UI/Kit/Fonts.hpp"

#include <QFontDatabase>

#include <cmath>

namespace qm::kit {

namespace {

QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::regular:
        return QFont::Normal;
    case Weight::medium:
        return QFont::Medium;
    case Weight::semibold:
        return QFont::DemiBold;
    case Weight::bold:
        return QFont::Bold;
    case Weight::heavy:
        return QFont::Black;
    }
    // Reached only by a value outside the enum.
    return QFont::Normal;
}

QFont sized(QFont font, double size, Weight weight) {
    // Whole pixels, halves rounded up (12.5 gives 13), and at least 1, since Qt refuses a pixel
    // size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(qtWeight(weight));
    return font;
}

} // namespace

QFont systemFont(double size, Weight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size, weight);
}

QFont monospacedFont(double size, Weight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size, weight);
}

} // namespace qm::kit

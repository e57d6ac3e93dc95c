/*
 * Gathers what an illustration draws with into one TourStyle, translating between the tour's types
 * and the kit's. Colours are resolved against the widget's palette at the moment of the call, so a
 * style kept across a palette change would hold old colours. Fonts and symbols are reached later,
 * through a function and a pointer stored in the style.
 */
#include "Quillmark/UI/Tour/TourStyleFactory.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QWidget>

namespace qm {

namespace {

// Tested from the heaviest down, so a weight between two steps takes the lower one: ExtraBold
// becomes bold, and anything lighter than Medium becomes regular.
kit::Weight kitWeight(QFont::Weight weight) {
    if (weight >= QFont::Black)
        return kit::Weight::heavy;
    if (weight >= QFont::Bold)
        return kit::Weight::bold;
    if (weight >= QFont::DemiBold)
        return kit::Weight::semibold;
    if (weight >= QFont::Medium)
        return kit::Weight::medium;
    return kit::Weight::regular;
}

/// The kit's symbols, square, in one colour: a look with a second colour paints the symbol in it, since the kit's
/// filled symbols keep their inner marks white (a white check on a green disc).
class KitTourSymbols final : public TourSymbols {
public:
    std::optional<QSizeF> imageSize(std::string_view name, const SymbolLook& look) const override {
        // An unknown name is reported as having no size, so the caller can tell it from a symbol
        // that is merely small.
        if (!kit::isKnownSymbol(name))
            return std::nullopt;
        return QSizeF(look.pointSize, look.pointSize);
    }
    void paint(QPainter& painter, std::string_view name, const QRectF& box, const SymbolLook& look) const override {
        kit::paintSymbol(painter, name, box, look.secondary.isValid() ? look.secondary : look.primary);
    }
};

} // namespace

TourStyle tourStyleFor(const QWidget& widget) {
    // The style carries only a pointer to this object, so it has to outlive every style returned;
    // it has no state, and all styles can share it.
    static const KitTourSymbols symbols;
    const QPalette palette = widget.palette();
    TourStyle style;
    style.colors.label = kit::color(kit::Tone::label, palette);
    style.colors.secondaryLabel = kit::color(kit::Tone::secondaryLabel, palette);
    style.colors.tertiaryLabel = kit::color(kit::Tone::tertiaryLabel, palette);
    style.colors.quaternaryLabel = kit::color(kit::Tone::quaternaryLabel, palette);
    style.colors.separator = kit::color(kit::Tone::separator, palette);
    style.colors.quaternaryFill = kit::color(kit::Tone::quaternaryFill, palette);
    style.colors.controlBackground = kit::color(kit::Tone::controlBackground, palette);
    style.colors.accent = kit::color(kit::Tone::accent, palette);
    style.colors.green = kit::systemGreen();
    style.colors.orange = kit::systemOrange();
    style.symbols = &symbols;
    style.font = [](double size, QFont::Weight weight, bool monospaced) {
        return monospaced ? kit::monospacedFont(size, kitWeight(weight)) : kit::systemFont(size, kitWeight(weight));
    };
    const QIcon icon = QApplication::windowIcon();
    // Without an application icon, style.appIcon keeps its default value.
    if (!icon.isNull())
        style.appIcon = icon.pixmap(QSize(312, 312)).toImage();
    return style;
}

} // namespace qm

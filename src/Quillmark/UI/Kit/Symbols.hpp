#pragma once

#include "Quillmark/UI/Kit/Palette.hpp"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include <string_view>
#include <vector>

class QPainter;

namespace qm::kit {

/// The screens name symbols the way the design does ("checkmark.circle.fill", "gearshape", …). These are neutral
/// shapes of our own, painted at any size and tinted in one colour (the white marks inside filled symbols stay
/// white). An unknown name gives an empty icon, so a screen never shows someone else's artwork or a broken image.
QIcon symbolIcon(std::string_view name, const QColor& tint);
/// The symbol tinted in `tone` as the application's palette has it whenever the icon is painted, taken as far as
/// it must go to stand `pictureContrast` apart from what the screens draw on: so a button known by its picture
/// alone stays seen after a switch between light and dark, which a tint worked out once doesn't.
QIcon symbolIcon(std::string_view name, Tone tone);
/// The symbol painted into a square pixmap of `points` design points for the given device pixel ratio; a null
/// pixmap for an unknown name.
QPixmap symbolPixmap(std::string_view name, const QColor& tint, double points, double devicePixelRatio = 1.0);
/// The symbol in `tint` with its inner marks cut out, so that they show what lies below (a symbol on a coloured
/// badge); a null pixmap for an unknown name.
QPixmap knockoutSymbolPixmap(std::string_view name, const QColor& tint, double points, double devicePixelRatio = 1.0);
/// Paints the symbol straight into `rect` (a square) with a painter that is already drawing, for views that draw
/// symbols every frame; false, painting nothing, for an unknown name.
bool paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& tint);
/// Whether the painter knows the name.
bool isKnownSymbol(std::string_view name);
/// Every name the painter knows, in alphabetical order.
std::vector<std::string_view> knownSymbols();

} // namespace qm::kit

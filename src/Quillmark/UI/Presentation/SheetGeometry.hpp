#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace qm::kit {

/// The size a sheet's window takes to fit content whose fitting size is `fitting`, never more than `room` (the
/// screen's free area less the window's frame) when one is given: none when the fitting size is empty in either
/// direction or the result is already the window's size.
std::optional<QSize> fittedSheetSize(QSize fitting, QSize current, std::optional<QSize> room = std::nullopt);

/// Where a sheet of `size` goes over its window's area `window` (screen coordinates): centred on it, but never
/// above its top, so a sheet taller than the window hangs from the window's top edge; and, when the screen's free
/// area is given, moved up as far as needed (never above that area's top) so its bottom edge stays on the screen.
QPoint sheetPosition(QRect window, QSize size, std::optional<QRect> screen = std::nullopt);

/// Where a sheet and its window go so that the sheet lies inside the window's content area.
struct SheetRoom {
    QRect window;         ///< the window's area (without its frame), grown where the sheet needed it
    QSize sheet;          ///< the sheet's size (without its frame): what it wants, capped at the content area
    QPoint sheetPosition; ///< its frame's corner: centred on the content area, never above its top
    friend bool operator==(const SheetRoom&, const SheetRoom&) = default;
};

/// The room a sheet that wants `sheet` (its frame `sheetFrame` around it) gets on a window whose area is `window`
/// (its frame `windowFrame` around it, a menu bar of `menuBar` at its top) on a screen whose free area is `free`:
/// the window grows as far as the screen allows, moving back onto the screen where it grew past its edge; what
/// still doesn't fit is capped at the content area.
SheetRoom roomForSheet(QRect window, QMargins windowFrame, int menuBar, QSize sheet, QMargins sheetFrame, QRect free);

} // namespace qm::kit

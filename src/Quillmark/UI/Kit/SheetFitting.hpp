#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace qm::kit {

/// The size a sheet's window takes to fit content whose fitting size is `fitting`: none when the fitting size is
/// empty in either direction or already the window's.
std::optional<QSize> fittedSheetSize(QSize fitting, QSize current);

/// Where a sheet of `size` goes over its window's area `window` (screen coordinates): centred on it, but never
/// above its top, so a sheet taller than the window hangs from the window's top edge.
QPoint sheetPosition(QRect window, QSize size);

/// Resizes the sheet that shows `view` to the view's fitting size, after the view changed what it shows; a sheet
/// that shows is centred on its window again, so growing never pushes it past the window's bottom. Does nothing for
/// a view in no window or in a window that isn't a sheet (a window-modal dialog over another window).
void fitSheetToContent(QWidget& view);

} // namespace qm::kit

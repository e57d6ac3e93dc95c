#pragma once

#include <QSize>

#include <optional>

class QWidget;

namespace qm::kit {

/// The size a sheet's window takes to fit content whose fitting size is `fitting`: none when the fitting size is
/// empty in either direction or already the window's.
std::optional<QSize> fittedSheetSize(QSize fitting, QSize current);

/// Resizes the sheet that shows `view` to the view's fitting size, after the view changed what it shows. Does
/// nothing for a view in no window or in a window that isn't a sheet (a window-modal dialog over another window).
void fitSheetToContent(QWidget& view);

} // namespace qm::kit

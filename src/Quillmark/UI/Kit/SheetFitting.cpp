#include "Quillmark/UI/Kit/SheetFitting.hpp"

#include <QDialog>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace qm::kit {

std::optional<QSize> fittedSheetSize(QSize fitting, QSize current) {
    if (fitting.width() <= 0 || fitting.height() <= 0 || fitting == current)
        return std::nullopt;
    return fitting;
}

QPoint sheetPosition(QRect window, QSize size) {
    const int x = window.x() + (window.width() - size.width()) / 2;
    const int y = window.y() + std::max(0, (window.height() - size.height()) / 2);
    return {x, y};
}

void fitSheetToContent(QWidget& view) {
    auto* sheet = qobject_cast<QDialog*>(view.window());
    if (sheet == nullptr || sheet->parentWidget() == nullptr || sheet->windowModality() != Qt::WindowModal)
        return;
    QSize fitting = sheet->sizeHint();
    if (auto* layout = sheet->layout()) {
        layout->activate();
        // Wrapping text is as tall as the width it gets: a sheet of fixed width measures at that width.
        if (sheet->minimumWidth() == sheet->maximumWidth())
            fitting.setWidth(sheet->minimumWidth());
        if (layout->hasHeightForWidth())
            fitting.setHeight(layout->totalHeightForWidth(fitting.width()));
    }
    if (const auto size = fittedSheetSize(fitting, sheet->size()))
        sheet->resize(*size);
    // Qt centres a dialog on its window when it first shows; a sheet that grows afterwards (by this resize or by
    // its layout's own minimum) would grow downwards only, past the window's bottom edge.
    if (sheet->isVisible()) {
        // Frames, as move() places the frame: the title bars a window manager adds are counted on both.
        const QPoint position =
            sheetPosition(sheet->parentWidget()->window()->frameGeometry(), sheet->frameGeometry().size());
        if (sheet->pos() != position)
            sheet->move(position);
    }
}

} // namespace qm::kit

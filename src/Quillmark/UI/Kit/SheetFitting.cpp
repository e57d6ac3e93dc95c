#include "Quillmark/UI/Kit/SheetFitting.hpp"

#include <QDialog>
#include <QLayout>
#include <QWidget>

namespace qm::kit {

std::optional<QSize> fittedSheetSize(QSize fitting, QSize current) {
    if (fitting.width() <= 0 || fitting.height() <= 0 || fitting == current)
        return std::nullopt;
    return fitting;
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
}

} // namespace qm::kit

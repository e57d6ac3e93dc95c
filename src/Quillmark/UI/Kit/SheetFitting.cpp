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
    if (auto* layout = sheet->layout())
        layout->activate();
    if (const auto size = fittedSheetSize(sheet->sizeHint(), sheet->size()))
        sheet->resize(*size);
}

} // namespace qm::kit

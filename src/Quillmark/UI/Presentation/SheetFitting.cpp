#include "Quillmark/UI/Presentation/SheetFitting.hpp"

#include "Quillmark/UI/Presentation/SheetPlacement.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace qm::kit {

void scrollDownOnly(QScrollArea& area, QWidget* content) {
    area.setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds, and it scrolls to show it
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area.setWidget(content);
    area.viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

SheetScrollArea::SheetScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("sheetScroll"));
    scrollDownOnly(*this, content);
}

QSize SheetScrollArea::sizeHint() const {
    QWidget* content = widget();
    if (content == nullptr)
        return QScrollArea::sizeHint();
    const QSize natural = content->sizeHint();
    // Measured at the width the sheet gives it, once it has one: wrapped text is as tall as that width makes it.
    const int width = testAttribute(Qt::WA_Resized) || isVisible() ? this->width() : natural.width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : natural.height();
    return {natural.width(), height};
}

QSize SheetScrollArea::minimumSizeHint() const {
    const QWidget* content = widget();
    const int width = content != nullptr ? content->minimumSizeHint().width() : 0;
    return {width, std::min(sizeHint().height(), 6 * fontMetrics().height())};
}

bool SheetScrollArea::event(QEvent* event) {
    // The content's layout changed (a part shown or hidden, a text rewrapped): the sheet's layout measures again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::event(event);
}

void SheetScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The content's height follows the width: tell the sheet's layout when the width changed.
    if (event->oldSize().width() != event->size().width()) {
        updateGeometry();
        fitSheetWhenCut();
    }
}

void SheetScrollArea::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    fitSheetWhenCut();
}

void SheetScrollArea::fitSheetWhenCut() {
    // The sheet took its size from a height measured before it had its width, and wrapped text came out taller:
    // it measures again, once, so it shows everything where its window has room and scrolls only where it hasn't.
    if (!isVisible() || fitting_ || sizeHint().height() <= height())
        return;
    fitting_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fitSheetToContent(*this);
            fitting_ = false;
        },
        Qt::QueuedConnection);
}

QVBoxLayout* scrollingColumn(QBoxLayout& into, QMargins margins, int spacing) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    into.addWidget(new SheetScrollArea(body), 1);
    return column;
}

} // namespace qm::kit

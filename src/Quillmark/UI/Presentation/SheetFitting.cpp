#include "Quillmark/UI/Presentation/SheetFitting.hpp"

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

std::optional<QSize> fittedSheetSize(QSize fitting, QSize current, std::optional<QSize> room) {
    if (fitting.width() <= 0 || fitting.height() <= 0)
        return std::nullopt;
    if (room && room->isValid())
        fitting = fitting.boundedTo(*room);
    if (fitting == current)
        return std::nullopt;
    return fitting;
}

QPoint sheetPosition(QRect window, QSize size, std::optional<QRect> screen) {
    const int x = window.x() + (window.width() - size.width()) / 2;
    int y = window.y() + std::max(0, (window.height() - size.height()) / 2);
    if (screen && screen->isValid())
        y = std::max(screen->top(), std::min(y, screen->top() + screen->height() - size.height()));
    return {x, y};
}

SheetRoom roomForSheet(QRect window, QMargins windowFrame, int menuBar, QSize sheet, QMargins sheetFrame, QRect free) {
    const QSize framed = sheet.grownBy(sheetFrame);
    QSize grown = window.size().expandedTo(QSize(framed.width(), framed.height() + menuBar));
    if (free.isValid()) {
        grown = grown.boundedTo(free.size().shrunkBy(windowFrame)).expandedTo(window.size());
        // Grown past the screen's right or bottom edge, the window moves back onto it, but no further than it
        // was already off.
        const QRect before = window.marginsAdded(windowFrame);
        QRect outer = QRect(window.topLeft(), grown).marginsAdded(windowFrame);
        if (outer.right() > free.right())
            outer.moveRight(std::max(free.right(), before.right()));
        if (outer.bottom() > free.bottom())
            outer.moveBottom(std::max(free.bottom(), before.bottom()));
        window = outer.marginsRemoved(windowFrame);
    } else {
        window.setSize(grown);
    }
    const QRect content = window.adjusted(0, menuBar, 0, 0);
    const QSize capped = sheet.boundedTo(content.size().shrunkBy(sheetFrame)).expandedTo(QSize(0, 0));
    return {window, capped, sheetPosition(content, capped.grownBy(sheetFrame))};
}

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

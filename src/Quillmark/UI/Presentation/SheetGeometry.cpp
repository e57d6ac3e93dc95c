/*
 * Works out sizes and places for a sheet and its window from plain rectangles, touching no widget.
 * fittedSheetSize() answers whether a sheet must change its size at all; roomForSheet() grows the
 * window first, caps the sheet at what is left, and then has sheetPosition() centre the framed
 * sheet in the content area.
 */
#include "Quillmark/UI/Presentation/SheetGeometry.hpp"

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
    // With a window at y 50 and 600 high, a sheet 700 high gets max(0, -50) and starts at 50; a
    // screen area with top 0 and height 720 then lifts it to 20.
    int y = window.y() + std::max(0, (window.height() - size.height()) / 2);
    if (screen && screen->isValid())
        y = std::max(screen->top(), std::min(y, screen->top() + screen->height() - size.height()));
    return {x, y};
}

SheetRoom roomForSheet(QRect window, QMargins windowFrame, int menuBar, QSize sheet, QMargins sheetFrame, QRect free) {
    const QSize framed = sheet.grownBy(sheetFrame);
    QSize grown = window.size().expandedTo(QSize(framed.width(), framed.height() + menuBar));
    if (free.isValid()) {
        // expandedTo() comes last, so a window already larger than the free area isn't shrunk.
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

} // namespace qm::kit

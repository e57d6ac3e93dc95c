/*
 * Lays items out in rows like wrapped text, with each row centred. arrange does the work for both
 * measuring and placing: heightForWidth runs it without moving anything, setGeometry runs it for
 * real, so the two agree on the line breaks. Items keep their size hints and are not stretched.
 */
#include "Quillmark/UI/Welcome/CentredFlowLayout.hpp"

#include <QWidget>

#include <algorithm>

namespace qm {

CentredFlowLayout::CentredFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

CentredFlowLayout::~CentredFlowLayout() {
    // The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CentredFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* CentredFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* CentredFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int CentredFlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize CentredFlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        // Empty items, such as hidden widgets, take neither width nor spacing.
        if (item->isEmpty())
            continue;
        width += (width > 0 ? horizontal_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize CentredFlowLayout::minimumSize() const {
    // As narrow as its widest item.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void CentredFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// With width 220, both spacings 8 and three 100 by 30 items, two fit (208) and start at x 6; the
// third wraps and starts at x 60. The height is 30 + 8 + 30 = 68.
int CentredFlowLayout::arrange(const QRect& rect, bool apply) const {
    std::vector<QLayoutItem*> line;
    int lineWidth = 0;
    int lineHeight = 0;
    int y = rect.y();
    const auto flush = [&] {
        if (line.empty())
            return;
        if (apply) {
            // A line wider than the rectangle starts at its left edge.
            int x = rect.x() + std::max(0, (rect.width() - lineWidth) / 2);
            for (QLayoutItem* item : line) {
                const QSize size = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, y + (lineHeight - size.height()) / 2), size));
                x += size.width() + horizontal_;
            }
        }
        y += lineHeight + vertical_;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        const int wider = lineWidth + (line.empty() ? 0 : horizontal_) + size.width();
        // An item too wide for any line still gets one to itself.
        if (!line.empty() && wider > rect.width())
            flush();
        // Not taken from wider, because flush may just have reset the line.
        lineWidth += (line.empty() ? 0 : horizontal_) + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line.push_back(item);
    }
    flush();
    // Drops the spacing after the last line; without items the result is 0.
    return std::max(0, y - vertical_ - rect.y());
}

} // namespace qm

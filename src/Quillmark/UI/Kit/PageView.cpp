#include "Quillmark/UI/Kit/PageView.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

constexpr double sideRoom = 56;
constexpr int bottomRoom = 36;

} // namespace

PageGeometry pageGeometry(double visibleWidth, double maxWidth, double insetTop, double insetBottom) {
    return PageGeometry{
        .columnWidth = std::clamp(visibleWidth - sideRoom, 0.0, std::max(0.0, maxWidth)),
        .minimumHeight = -(insetTop + insetBottom),
        .centring = (insetBottom - insetTop) / 2,
    };
}

bool pageNeedsLayout(const PageGeometry& shown, const PageGeometry& target, bool centred) {
    const auto moved = [](double a, double b) { return std::abs(a - b) >= 0.5; };
    return moved(shown.columnWidth, target.columnWidth) || moved(shown.minimumHeight, target.minimumHeight) ||
           (centred && moved(shown.centring, target.centring));
}

PageView::PageView(QWidget* column, bool centred, double maxWidth, double topInset, QWidget* parent)
    : QScrollArea(parent), column_(column), centred_(centred), maxWidth_(maxWidth) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds, and it scrolls to show it

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    // The page draws no background of its own: the window's shows through.
    viewport()->setAutoFillBackground(false);

    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(document);
    documentLayout_ = layout;
    layout->setContentsMargins(0, static_cast<int>(std::lround(topInset)), 0, bottomRoom);
    layout->setSpacing(0);
    // The column is centred by stretches in a row of its own rather than by an alignment: a row asks the column
    // for its height at the column's own width, so wrapping text gets the height it needs there, where an aligned
    // item would be measured at the whole page's width (and its text clipped).
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    if (centred)
        layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    setWidget(document);
    shown_ = PageGeometry{-1, 0, 0};
    applyGeometry();
}

void PageView::setBottomInset(double inset) {
    QMargins margins = documentLayout_->contentsMargins();
    margins.setBottom(static_cast<int>(std::lround(inset)));
    documentLayout_->setContentsMargins(margins);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    applyGeometry();
}

void PageView::applyGeometry() {
    // Qt lays content below the toolbar rather than under it, so the page has no content insets of its own.
    const PageGeometry target = pageGeometry(viewport()->width(), maxWidth_, 0, 0);
    if (!pageNeedsLayout(shown_, target, centred_))
        return;
    shown_ = target;
    column_->setFixedWidth(static_cast<int>(std::lround(target.columnWidth)));
}

} // namespace qm::kit

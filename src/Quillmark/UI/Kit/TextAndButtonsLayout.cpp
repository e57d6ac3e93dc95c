/*
 * Chooses between two arrangements of a text column and a row of buttons, side by side or stacked,
 * from the width on offer. besideAt makes that choice, and both heightForWidth and setGeometry ask
 * it, so the height reported for a width is that of the arrangement then placed. Sizes are asked
 * of the two layout items each time. If either item is gone, the methods that need both return
 * early.
 */
#include "Quillmark/UI/Kit/TextAndButtonsLayout.hpp"

#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QStyle>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

namespace qm::kit {

TextAndButtonsLayout::TextAndButtonsLayout(QWidget* texts, const QLabel* title, QWidget* buttons, QWidget* parent)
    : QLayout(parent), title_(title) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(10);
    addChildWidget(texts);
    addChildWidget(buttons);
    items_ = {new QWidgetItemV2(texts), new QWidgetItemV2(buttons)};
    invalidate();
}

TextAndButtonsLayout::~TextAndButtonsLayout() {
    qDeleteAll(items_);
}

bool TextAndButtonsLayout::besideAt(int width) const {
    if (texts() == nullptr || buttons() == nullptr)
        return false;
    const QMargins margins = title_->contentsMargins();
    const int title =
        static_cast<int>(std::ceil(QFontMetricsF(title_->font()).horizontalAdvance(oneLine(title_->text())))) +
        margins.left() + margins.right() + 2 * title_->margin();
    // With buttons 180 wide, spacing 10 and a title needing 200, the buttons stand beside the
    // texts from 390 up; at 389 they go under.
    return width - buttons()->sizeHint().width() - spacing() >= title;
}

void TextAndButtonsLayout::addItem(QLayoutItem* item) {
    // The two parts are given when it is made.
    delete item;
}

int TextAndButtonsLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* TextAndButtonsLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* TextAndButtonsLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    // The caller now owns the item. Taking the texts moves the buttons to index 0, so buttons() is
    // null from then on, which the null checks elsewhere catch.
    return items_.takeAt(index);
}

int TextAndButtonsLayout::textsHeight(int width) const {
    // An item without height for width would answer -1, so its size hint is used instead.
    return texts()->hasHeightForWidth() ? texts()->heightForWidth(width) : texts()->sizeHint().height();
}

QSize TextAndButtonsLayout::sizeHint() const {
    if (texts() == nullptr || buttons() == nullptr)
        return {};
    const int width = texts()->sizeHint().width() + spacing() + buttons()->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize TextAndButtonsLayout::minimumSize() const {
    if (texts() == nullptr || buttons() == nullptr)
        return {};
    // The minimum assumes the stacked arrangement, where the wider part sets the width and the
    // heights add up.
    const int width = std::max(texts()->minimumSize().width(), buttons()->sizeHint().width());
    return {width, textsHeight(width) + spacing() + buttons()->sizeHint().height()};
}

Qt::Orientations TextAndButtonsLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool TextAndButtonsLayout::hasHeightForWidth() const {
    return true;
}

int TextAndButtonsLayout::heightForWidth(int width) const {
    if (texts() == nullptr || buttons() == nullptr)
        return 0;
    const int buttonsHeight = buttons()->sizeHint().height();
    if (besideAt(width))
        return std::max(textsHeight(width - buttons()->sizeHint().width() - spacing()), buttonsHeight);
    return textsHeight(width) + spacing() + buttonsHeight;
}

void TextAndButtonsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (texts() == nullptr || buttons() == nullptr)
        return;
    const QSize buttonsSize = buttons()->sizeHint();
    const auto place = [&](QLayoutItem* item, const QRect& area) {
        // The areas are worked out left to right; visualRect mirrors them inside rect for a
        // right-to-left parent.
        item->setGeometry(QStyle::visualRect(
            parentWidget() != nullptr ? parentWidget()->layoutDirection() : Qt::LeftToRight, rect, area));
    };
    if (besideAt(rect.width())) {
        const int textsWidth = rect.width() - buttonsSize.width() - spacing();
        const int height = textsHeight(textsWidth);
        place(texts(), QRect(rect.left(), rect.top() + std::max(0, (rect.height() - height) / 2), textsWidth, height));
        // QRect::right() is left + width - 1, hence the + 1: in a rect from 0 with width 400,
        // buttons 180 wide start at 399 + 1 - 180 = 220.
        place(buttons(), QRect(rect.right() + 1 - buttonsSize.width(),
                               rect.top() + std::max(0, (rect.height() - buttonsSize.height()) / 2),
                               buttonsSize.width(), buttonsSize.height()));
        return;
    }
    const int height = textsHeight(rect.width());
    place(texts(), QRect(rect.left(), rect.top(), rect.width(), height));
    place(buttons(), QRect(rect.left(), rect.top() + height + spacing(), std::min(buttonsSize.width(), rect.width()),
                           buttonsSize.height()));
}

} // namespace qm::kit

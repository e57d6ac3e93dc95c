/*
 * Holds text to its widget's layout direction in two ways. For a document, followLayoutDirection
 * writes the direction into the default text option at once, and an event filter on the widget
 * writes it again at each LayoutDirectionChange. For a label, drawOneLine reads the direction on
 * every call, so it needs no filter.
 */
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextOption>

namespace qm::kit {

namespace {

void setDirection(QTextDocument& document, Qt::LayoutDirection direction) {
    QTextOption option = document.defaultTextOption();
    // Setting the default option makes the document lay itself out again, so an unchanged
    // direction is left alone.
    if (option.textDirection() == direction)
        return;
    option.setTextDirection(direction);
    document.setDefaultTextOption(option);
}

/// Keeps a document's paragraphs in its widget's direction when the widget moves to a window of the other one.
class DirectionFollower final : public QObject {
public:
    // The document owns the follower, so document_ stays valid while the filter can run; Qt drops
    // a deleted filter from the widget.
    DirectionFollower(QWidget& widget, QTextDocument& document) : QObject(&document), document_(document) {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            setDirection(document_, static_cast<QWidget*>(watched)->layoutDirection());
        return false;
    }

private:
    QTextDocument& document_;
};

} // namespace

void followLayoutDirection(QWidget& widget, QTextDocument& document) {
    setDirection(document, widget.layoutDirection());
    if (document.findChild<DirectionFollower*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new DirectionFollower(widget, document);
}

void drawOneLine(QLabel& label, QPainter& painter, const QString& text) {
    const Qt::LayoutDirection direction = label.layoutDirection();
    const int inset = label.margin();
    const QRect area = label.contentsRect().adjusted(inset, inset, -inset, -inset);
    // visualAlignment swaps left and right for a right-to-left label; the force flag then keeps
    // the text's first strong letter from setting its direction.
    const int flags = static_cast<int>(QStyle::visualAlignment(direction, label.alignment())) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QStyleOption option;
    option.initFrom(&label);
    label.style()->drawItemText(&painter, area, flags, option.palette, label.isEnabled(), text, label.foregroundRole());
}

} // namespace qm::kit

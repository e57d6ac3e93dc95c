#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"

#include "Quillmark/UI/Kit/KeyboardFocus.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

namespace qm {

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab types a tab (Markdown indents); Ctrl+Tab leaves.
    setTabChangesFocus(false);
    kit::letControlTabLeave(*this);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The first keystroke must take the placeholder away at once.
    connect(this, &QPlainTextEdit::textChanged, viewport(), qOverload<>(&QWidget::update));
}

void PlaceholderTextView::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    viewport()->update();
}

std::string PlaceholderTextView::text() const {
    return toPlainText().toStdString();
}

QRectF PlaceholderTextView::placeholderRect() const {
    // Where the first line of text would start: the document's margin inside the viewport.
    const qreal margin = document()->documentMargin();
    return QRectF(viewport()->rect()).adjusted(margin, margin, -margin, 0);
}

void PlaceholderTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (placeholder_.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    painter.setPen(palette().placeholderText().color());
    painter.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(placeholderRect(), placeholder_, option);
}

} // namespace qm

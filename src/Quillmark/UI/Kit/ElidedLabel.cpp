#include "Quillmark/UI/Kit/ElidedLabel.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qm::kit {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, const QString& text, QWidget* parent)
    : QLabel(parent), mode_(mode), full_(text) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setProperty(elidesProperty, true);
    elide();
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    elide();
    updateGeometry();
}

int ElidedLabel::fullWidth() const {
    // Rounded up: eliding compares the text's exact width with the room it gets, so a rounded-down hint would
    // shorten a text that was given all it asked for.
    const QMargins margins = contentsMargins();
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(oneLine(full_)))) + margins.left() +
           margins.right() + 2 * margin();
}

QSize ElidedLabel::sizeHint() const {
    return {fullWidth(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {std::min(40, fullWidth()), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawFrame(&painter);
    drawOneLine(*this, painter, text());
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide() {
    // Before the first layout the label has no width yet: show the whole text.
    const QString line = oneLine(full_);
    const int available = width() > 0 ? contentsRect().width() : fontMetrics().horizontalAdvance(line);
    const QString shown = fontMetrics().elidedText(line, mode_, available);
    setText(shown);
    if (accessibleName() != line)
        setAccessibleName(line);
    if (toolTip().isEmpty() || toolTip() == ownTip_) {
        ownTip_ = shown != line ? plainToolTip(line) : QString();
        if (ownTip_ != toolTip())
            setToolTip(ownTip_);
    }
}

} // namespace qm::kit

#include "Quillmark/UI/Kit/ElidedLabel.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qm::kit {

namespace {

bool opensIsolate(QChar c) {
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068;
}

constexpr QChar closesIsolate(0x2069);

/// `shortened`, which Qt made of `line` by putting "…" in place of a part of it, with the isolates the cut broke
/// mended: one opened before the cut is closed before the "…", and one closed after it is opened again after the
/// "…". A name set apart in a sentence and cut short would otherwise take the "…" and the words after it into its
/// own direction.
QString keepingIsolates(const QString& line, const QString& shortened) {
    if (shortened == line)
        return shortened;
    qsizetype before = 0;
    while (before < shortened.size() && before < line.size() && shortened.at(before) == line.at(before))
        ++before;
    qsizetype after = 0;
    while (after < shortened.size() - before && after < line.size() - before &&
           shortened.at(shortened.size() - 1 - after) == line.at(line.size() - 1 - after))
        ++after;
    QString start = shortened.left(before);
    int open = 0;
    for (const QChar c : start)
        open += opensIsolate(c) ? 1 : (c == closesIsolate && open > 0 ? -1 : 0);
    start += QString(open, closesIsolate);
    const QString end = shortened.right(after);
    int depth = 0;
    int unopened = 0;
    for (const QChar c : end) {
        if (opensIsolate(c))
            ++depth;
        else if (c == closesIsolate && depth > 0)
            --depth;
        else if (c == closesIsolate)
            ++unopened;
    }
    return start + shortened.mid(before, shortened.size() - before - after) +
           QString(unopened, QChar(0x2068)) + end;
}

} // namespace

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
    const QString shown = keepingIsolates(line, fontMetrics().elidedText(line, mode_, available));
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

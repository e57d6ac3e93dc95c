/*
 * Lays out, measures and paints plain wrapped text with QTextLayout. heightForWidth, sizeHint and
 * paintEvent go through layOut, which shortens the text when there is a line limit and leaves the
 * line breaking to layOutText, so a label is measured by the same rules it is painted with. Text
 * that can be selected is measured the same way but painted by QLabel, after prepareTextControl
 * has given its document the matching wrap mode. Pictures and markup are measured and painted by
 * QLabel.
 */
#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include "Quillmark/UI/Kit/ParagraphDirection.hpp"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace {

/// A word wider than this many average characters may break inside itself when the label is squeezed; shorter
/// words keep the whole width they need, as in any wrapping label.
constexpr int wholeWordCharacters = 20;

/// Qt's text layout breaks lines only at its own separator; a label's "\n" means the same.
QString laidOutText(const QString& text) {
    QString shown = text;
    // The pair goes first: otherwise "a\r\nb" would get two separators, with an empty line between
    // them.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return shown;
}

} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool WrappingLabel::drawsOwnText() const {
    return wordWrap() && textFormat() == Qt::PlainText && pixmap().isNull() && movie() == nullptr;
}

qreal WrappingLabel::layOut(QTextLayout& layout, qreal width) const {
    const QString whole = laidOutText(text());
    int lines = 0;
    const qreal height = layOutText(layout, whole, width, &lines);
    if (maximumLines_ <= 0 || lines <= maximumLines_)
        return height;
    // The most characters, kept from both ends around "…", that still fit the lines.
    const auto shortened = [&](qsizetype kept) {
        // An odd count gives the start the extra character: 7 kept is 4 from the start and 3 from
        // the end.
        qsizetype head = (kept + 1) / 2;
        qsizetype tail = kept / 2;
        // Never half a surrogate pair at either cut.
        if (head > 0 && whole.at(head - 1).isHighSurrogate())
            --head;
        if (tail > 0 && whole.at(whole.size() - tail).isLowSurrogate())
            --tail;
        return whole.left(head) + QChar(0x2026) + whole.right(tail);
    };
    // A binary search: fits is taken to fit and tooMany is known not to, as the whole text has
    // just run over. It relies on more characters not taking fewer lines. Of 100 characters with
    // room for 37 it tries 50, 25, 37, 43, 40 and 38, then stops with the bounds one apart. If no
    // count tried fits, "…" alone is left.
    qsizetype fits = 0;
    qsizetype tooMany = whole.size();
    while (tooMany - fits > 1) {
        const qsizetype middle = (fits + tooMany) / 2;
        QTextLayout trial;
        layOutText(trial, shortened(middle), width, &lines);
        (lines <= maximumLines_ ? fits : tooMany) = middle;
    }
    // The trials used layouts of their own, so the caller's is laid out again with the chosen
    // text.
    return layOutText(layout, shortened(fits), width);
}

qreal WrappingLabel::layOutText(QTextLayout& layout, const QString& shown, qreal width, int* lines) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setText(shown);
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A label narrower than its margins and frame gives a width of zero or less, so a line
        // gets at least 1.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++count;
    }
    layout.endLayout();
    if (lines != nullptr)
        *lines = count;
    return shown.isEmpty() ? fontMetrics().height() : height;
}

int WrappingLabel::horizontalChrome() const {
    const QMargins margins = contentsMargins();
    return 2 * frameWidth() + margins.left() + margins.right() + 2 * margin();
}

int WrappingLabel::verticalChrome() const {
    const QMargins margins = contentsMargins();
    return 2 * frameWidth() + margins.top() + margins.bottom() + 2 * margin();
}

int WrappingLabel::heightForWidth(int width) const {
    if (!drawsOwnText())
        return QLabel::heightForWidth(width);
    QTextLayout layout;
    const qreal height = layOut(layout, width - horizontalChrome());
    return static_cast<int>(std::ceil(height)) + verticalChrome();
}

void WrappingLabel::setMaximumLines(int lines) {
    maximumLines_ = lines;
    updateGeometry();
    update();
}

void WrappingLabel::setPrefersOneLine(bool prefers) {
    prefersOneLine_ = prefers;
    // Of the methods here only sizeHint reads this flag, so no repaint is asked for.
    updateGeometry();
}

QSize WrappingLabel::sizeHint() const {
    if (!drawsOwnText())
        return QLabel::sizeHint();
    if (prefersOneLine_) {
        const int line = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(oneLine(text()))));
        // If the maximum width cuts this short, the height below is that of the wrapped text.
        const int width = std::min(line + horizontalChrome(), maximumWidth());
        return {width, heightForWidth(width)};
    }
    // Qt's own rule for a wrapping label's preferred shape: at most 80 average characters wide, narrower while that
    // keeps the text to a few lines.
    const auto measure = [this](int width) {
        QTextLayout layout;
        const qreal height = layOut(layout, width);
        return QSizeF(layout.boundingRect().width(), height).toSize();
    };
    const int full = std::min(fontMetrics().averageCharWidth() * 80, maximumWidth()) - horizontalChrome();
    QSize size = measure(full);
    // If the average character is 7 wide and there is no chrome, full is 560. A text 400 wide on
    // one line is under four lines and wider than 280, so it is measured again at 280. Say it now
    // takes two lines: in a font with no leading that isn't under two line spacings, so 140 is not
    // tried.
    const int lineSpacing = fontMetrics().lineSpacing();
    if (size.height() < 4 * lineSpacing && size.width() > full / 2)
        size = measure(full / 2);
    if (size.height() < 2 * lineSpacing && size.width() > full / 4)
        size = measure(full / 4);
    return {size.width() + horizontalChrome(), size.height() + verticalChrome()};
}

QSize WrappingLabel::minimumSizeHint() const {
    if (!drawsOwnText())
        return QLabel::minimumSizeHint();
    // The widest word, but no wider than a long word needs to be whole: past that the word breaks where it must.
    const QFontMetrics metrics = fontMetrics();
    const QFontMetricsF exact(font());
    int widest = 0;
    const QString shown = text();
    for (qsizetype start = 0; start < shown.size();) {
        qsizetype end = start;
        while (end < shown.size() && !shown.at(end).isSpace())
            ++end;
        if (end > start)
            widest =
                std::max(widest, static_cast<int>(std::ceil(exact.horizontalAdvance(shown.mid(start, end - start)))));
        start = end + 1;
    }
    // With average characters 7 wide the cap is 140: a widest word of 90 asks for 90, one of 300
    // for 140. The height is that of a single line, as heightForWidth supplies the real one.
    const int width = std::min(widest, metrics.averageCharWidth() * wholeWordCharacters);
    return {width + horizontalChrome(), metrics.height() + verticalChrome()};
}

void WrappingLabel::prepareTextControl() {
    const bool wraps = drawsOwnText();
    // Asking Qt's label for a height lays its text control out with Qt's wrapping; the control's document then
    // keeps the wrapping set here until the text or the label changes again.
    if (wraps)
        (void)QLabel::heightForWidth(std::max(1, contentsRect().width()));
    for (auto* document : findChildren<QTextDocument*>()) {
        followLayoutDirection(*this, *document);
        if (!wraps)
            continue;
        QTextOption option = document->defaultTextOption();
        // Setting the option makes the document lay itself out again, so it is done only when the
        // mode differs, not on each paint.
        if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere)
            continue;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
    }
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    // The test of drawsOwnText without the word wrap, as a one-line plain label is painted here
    // too.
    const bool plain = textFormat() == Qt::PlainText && pixmap().isNull() && movie() == nullptr;
    if (!plain || (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))) {
        prepareTextControl();
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    if (!wordWrap()) {
        drawOneLine(*this, painter, text());
        return;
    }
    const int inset = margin();
    const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    QTextLayout layout;
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    // Text taller than the area starts at its top instead of above it, and the clip below cuts off
    // what runs over the bottom.
    if (alignment() & Qt::AlignVCenter)
        top += std::max<qreal>(0, (area.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max<qreal>(0, area.height() - height);
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    painter.setPen(palette().color(group, foregroundRole()));
    painter.setClipRect(area);
    layout.draw(&painter, QPointF(area.left(), top));
}

void WrappingLabel::mousePressEvent(QMouseEvent* event) {
    // A click finds its character in the control's document, so the wrapping has to be right
    // before QLabel handles the press.
    if (textInteractionFlags() & Qt::TextSelectableByMouse)
        prepareTextControl();
    QLabel::mousePressEvent(event);
}

// Runs aren't merged: "a\n\nb" gets two spaces, but "a\r\nb" gets one, as the "\r" is dropped and
// the "\n" becomes the space. A lone "\r" becomes a space too.
QString oneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // "\r\n" is one break
        const bool breaks = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
                            c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QChar::LineSeparator ||
                            c == QChar::ParagraphSeparator || c == QChar(0x85);
        line.append(breaks ? QLatin1Char(' ') : c);
    }
    return line;
}

} // namespace qm::kit

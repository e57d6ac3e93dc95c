/*
 * Shows styled runs in a read-only text edit that behaves like a wrapping label. `setGuideText`
 * stores the runs and their look, and `rebuild` writes them into the document; a palette change
 * runs `rebuild` again from the stored values. The size methods measure that same document, and
 * `updateGeometry` makes the layout ask them again whenever the text or the width changes.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideTextView.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QTextCursor>
#include <QWheelEvent>

#include <cmath>

namespace qm {

HostingGuideTextView::HostingGuideTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameStyle(QFrame::NoFrame);
    // With no scroll bars, text beyond the widget's height would be cut off, so the height has to
    // follow the text.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    kit::followLayoutDirection(*this, *document());
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    // The text's colour is set into the document: it is set again in the palette of the moment.
    kit::followPalette(*this, "qmGuideText", [this] {
        // Before the first `setGuideText` there is nothing to colour.
        if (shown_)
            rebuild();
    });
}

void HostingGuideTextView::setGuideText(const HostingGuideText& text, kit::Tone tone, double size, bool selectable) {
    // `shown_` is needed because a first call could match the fields' initial values and be
    // skipped. Skipping a true repeat matters too: `rebuild` clears the document and would lose
    // the reader's selection.
    if (shown_ && text == text_ && tone == tone_ && size == size_ && selectable == selectable_)
        return;
    text_ = text;
    tone_ = tone;
    size_ = size;
    selectable_ = selectable;
    shown_ = true;
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    // Set on the viewport, since that is the widget under the mouse inside a text edit.
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    rebuild();
}

void HostingGuideTextView::rebuild() {
    // The sheet shows through: no text box background, whatever the palette says.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);

    clear();
    QTextCursor cursor(document());
    // The application's palette: this one's text box background is transparent.
    const QColor colour = kit::textColor(tone_, QApplication::palette(this));
    for (const auto& run : text_) {
        QTextCharFormat format;
        QFont font = run.code ? kit::monospacedFont(size_) : kit::systemFont(size_);
        if (run.bold)
            font.setWeight(QFont::DemiBold);
        format.setFont(font);
        format.setForeground(colour);
        // insertText takes the words as they are: nothing in them is read as markup.
        cursor.insertText(kit::qs(run.text), format);
    }
    // New words or sizes can change the height, so the layout must ask for it again.
    updateGeometry();
}

// Measures by laying the real document out at `width`, then puts the previous text width back so
// that asking doesn't disturb what is shown. The height is rounded up, 41.2 to 42, so the last
// line isn't clipped.
int HostingGuideTextView::heightForWidth(int width) const {
    QTextDocument* doc = document();
    const qreal previous = doc->textWidth();
    doc->setTextWidth(width);
    const int height = static_cast<int>(std::ceil(doc->documentLayout()->documentSize().height()));
    doc->setTextWidth(previous);
    return std::max(height, 1);
}

QSize HostingGuideTextView::sizeHint() const {
    // The spare pixel keeps rounding from wrapping the last word. An ideal width of 300.4 gives
    // 302, while one of 900 is capped at 520 and wraps.
    const int width = std::min(static_cast<int>(std::ceil(document()->idealWidth())) + 1, 520);
    return {width, heightForWidth(width)};
}

QSize HostingGuideTextView::minimumSizeHint() const {
    // The minimum height is taken at the present width, so a layout that respects it doesn't
    // squeeze the text below its full height.
    return {40, heightForWidth(std::max(width(), 40))};
}

void HostingGuideTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    // Only a new width can change the wrapping. Asking for a new layout after a change of height
    // alone could set off needless rounds of resizing.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

void HostingGuideTextView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // The `setPalette` call in `rebuild` sends `PaletteChange`, not this event, so `rebuild`
    // doesn't call itself through here.
    if (event->type() == QEvent::ApplicationPaletteChange && shown_)
        rebuild();
}

void HostingGuideTextView::wheelEvent(QWheelEvent* event) {
    event->ignore(); // the sheet's scrolling area takes it
}

} // namespace qm

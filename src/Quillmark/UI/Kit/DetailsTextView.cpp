/*
 * Shows monospaced text in a box of fixed height, either plain or as runs with their own colour
 * and weight. Runs stay in `runs_` because their colours are fixed into the document when laid, so
 * a new palette means laying them again. The first `setText` drops them for good; from then on the
 * box holds plain text, and `followsEnd` decides where each replacement leaves the scroll bar.
 */
#include "Quillmark/UI/Kit/DetailsTextView.hpp"

#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace qm::kit {

bool followsEnd(int value, int maximum) {
    // Also keeps the division below from dividing by zero.
    if (maximum <= 0)
        return true;
    // With a maximum of 1000, 981 follows and 980 doesn't; with a maximum of 40, just 40 does,
    // since 39 / 40 is 0.975.
    return static_cast<double>(value) / maximum > 0.98;
}

DetailsTextView::DetailsTextView(const QString& text, std::optional<std::vector<TextRun>> runs, double height,
                                 QWidget* parent)
    : QWidget(parent), textView_(new QPlainTextEdit) {
    setObjectName(QStringLiteral("detailsText"));
    textView_->setObjectName(QStringLiteral("detailsTextView"));
    textView_->setAccessibleName(QStringLiteral("Details"));
    textView_->setReadOnly(true);
    // Only read: Tab goes on from it, and Ctrl+Tab as from every text box.
    textView_->setTabChangesFocus(true);
    letControlTabLeave(*textView_);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setFont(monospacedFont(11.5));
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textView_->document()->setDocumentMargin(10);
    followLayoutDirection(*textView_, *textView_->document());
    // The card draws the background.
    textView_->viewport()->setAutoFillBackground(false);
    // An empty list still counts as runs given: the box is then empty and `text` isn't shown.
    runs_ = std::move(runs);
    if (runs_)
        followPalette(*this, "qmRuns", [this] {
            // `setText` may have dropped the runs by the time the palette changes, and `layRuns`
            // dereferences them unchecked.
            if (runs_)
                layRuns();
        });
    else
        textView_->setPlainText(text);

    auto* card = new CardView(textView_, QMargins());
    card->setCorner(10);
    card->setFill(Shade{Tone::textBackground, 0.6});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    setFixedHeight(static_cast<int>(std::lround(height)));
}

void DetailsTextView::layRuns() {
    textView_->document()->clear();
    QTextCursor cursor(textView_->document());
    const QPalette shown = QApplication::palette(this);
    for (const auto& run : *runs_) {
        QTextCharFormat format;
        if (run.colour) {
            QColor colour = textColor(run.colour->tone, shown);
            // The two opacities multiply: a tone at 0.8 in a run at 0.5 is drawn at 0.4.
            colour.setAlphaF(static_cast<float>(colour.alphaF() * run.colour->alpha));
            format.setForeground(colour);
        }
        if (run.bold)
            format.setFontWeight(QFont::Bold);
        cursor.insertText(run.text, format);
    }
}

void DetailsTextView::setText(const QString& text) {
    // Dropped first, or a later palette change would lay the old runs over the new text.
    runs_.reset();
    auto* bar = textView_->verticalScrollBar();
    // The position is read before the text is replaced, since that changes the bar's value and
    // range. The bar limits what it is given: a kept 300 becomes 200 when the new maximum is 200.
    const bool follow = followsEnd(bar->value(), bar->maximum());
    const int kept = bar->value();
    textView_->setPlainText(text);
    if (follow)
        bar->setValue(bar->maximum());
    else
        bar->setValue(kept);
}

QString DetailsTextView::text() const {
    return textView_->toPlainText();
}

} // namespace qm::kit

#include "Quillmark/UI/Kit/DetailsTextView.hpp"

#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/ParagraphDirection.hpp"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace qm::kit {

bool followsEnd(int value, int maximum) {
    if (maximum <= 0)
        return true;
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
    if (runs) {
        QTextCursor cursor(textView_->document());
        for (const auto& run : *runs) {
            QTextCharFormat format;
            if (run.colour)
                format.setForeground(color(*run.colour, palette()));
            if (run.bold)
                format.setFontWeight(QFont::Bold);
            cursor.insertText(run.text, format);
        }
    } else {
        textView_->setPlainText(text);
    }

    auto* card = new CardView(textView_, QMargins());
    card->setCorner(10);
    card->setFill(Shade{Tone::textBackground, 0.6});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    setFixedHeight(static_cast<int>(std::lround(height)));
}

void DetailsTextView::setText(const QString& text) {
    auto* bar = textView_->verticalScrollBar();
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

/*
 * Shows a track's opt-in code on a card, with a scrolling code panel and a copy button. The
 * constructor builds the widgets once, and show then fills them from a track and keeps a copy of
 * it. Copying builds the code from that copy, so it does nothing until a track has been shown. The
 * button's text follows one flag, which a press sets and a timer or a different track clears.
 */
#include "Quillmark/UI/AppSettings/ChannelCodeBox.hpp"

#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/ChannelCode.hpp"
#include "Quillmark/UI/Desktop/Scheduler.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/CodeSnippetView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

namespace {

/// Code on a dark, rounded panel that scrolls sideways: the lines never wrap.
class CodePanel final : public QScrollArea {
public:
    explicit CodePanel(QLabel* code) {
        setObjectName(QStringLiteral("codePanel"));
        setFocusPolicy(Qt::NoFocus); // nothing to type or press: the copy button beside it takes the keys
        setFrameShape(QFrame::NoFrame);
        // The label keeps its own size instead of being fitted to the panel, so a long line runs
        // past the edge and the horizontal bar appears.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        code->setContentsMargins(10, 10, 10, 10);
        setWidget(code);
        // After setWidget, which turns the fill on: the code shows on the panel's dark fill, not on a light box.
        code->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The height comes from the code plus 14: a label hint of 62 gives a panel of 76. With the
    // vertical bar off, the panel has to be tall enough for every line by itself.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), widget()->sizeHint().height() + 14}; }
    // The width may shrink to 60, since the code scrolls sideways, but the height may not go below
    // the hint.
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    // Draws the rounded fill on the viewport, behind the label, which is a child widget and paints
    // later. The black has alpha 64 of 255, about a quarter, so the card's tint shows through.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 64));
        p.drawRoundedRect(QRectF(viewport()->rect()), 8, 8);
        // Ends this painter before the base handler runs, because a widget takes only one active
        // painter at a time.
        p.end();
        QScrollArea::paintEvent(event);
    }
};

} // namespace

ChannelCodeBox::ChannelCodeBox(Workspace& workspace, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), workspace_(&workspace), scheduler_(&scheduler) {
    setObjectName(QStringLiteral("channelCode"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* headline = kit::makeLabel(QStringLiteral("First, let testers opt in"), 13, kit::Weight::semibold);
    column->addWidget(headline);
    explanation_ = kit::captionLabel(QString());
    explanation_->setObjectName(QStringLiteral("channelExplanation"));
    column->addWidget(explanation_);
    code_ = new QLabel;
    code_->setObjectName(QStringLiteral("channelSnippet"));
    // Plain text keeps the angle brackets and line feeds of the Swift code as written; the label's
    // automatic detection could take them for rich text.
    code_->setTextFormat(Qt::PlainText);
    code_->setFont(kit::monospacedFont(11));
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codePanel_ = new CodePanel(code_);
    column->addWidget(codePanel_);
    copyButton_ = appsettings::plainButton(QStringLiteral("Copy Code"), "copyCode");
    copyButton_->setFont(kit::systemFont(11.5));
    connect(copyButton_, &QPushButton::clicked, this, &ChannelCodeBox::copyCode);
    column->addWidget(copyButton_, 0, Qt::AlignLeft);

    auto* card = new kit::CardView(content, QMargins(14, 14, 14, 14));
    card->setCorner(12);
    card->setFill(kit::Shade{kit::Tone::accent, 0.10});
    card->setStroke(kit::Shade{kit::Tone::accent, 0.30});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

// Tracks are compared by id, not by content, so calling this again for the same track after its
// name changed refreshes the code but leaves "Copied" standing.
void ChannelCodeBox::show(const Track& track, const std::string& appName) {
    if (!track_ || track_->id != track.id)
        copied_ = false;
    track_ = track;
    explanation_->setText(kit::qs(channelcode::explanation(track, appName)));
    const QString code = kit::qs(channelcode::snippet(track));
    if (code_->text() != code) {
        code_->setText(code);
        // The scroll area doesn't resize its widget, so the label has to take the size of the new
        // text itself, or longer code would be cut off.
        code_->adjustSize();
        // The panel is as tall as its code: another snippet asks the layout again.
        codePanel_->updateGeometry();
    }
    renderButton();
}

void ChannelCodeBox::copyCode() {
    if (!track_)
        return;
    workspace_->copyToClipboard(channelcode::snippet(*track_));
    copied_ = true;
    renderButton();
    // Every press has its own reset: "Copied" goes 1.5 seconds after the first of quick presses.
    scheduler_->schedule(kit::copiedMarkDuration, *this, [this] {
        copied_ = false;
        renderButton();
    });
}

// The one place that turns the flag into the button's text; call it after each change of the flag.
void ChannelCodeBox::renderButton() {
    copyButton_->setText(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy Code"));
}

} // namespace qm

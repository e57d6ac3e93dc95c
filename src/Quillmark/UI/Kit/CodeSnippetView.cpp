/*
 * Lays out some code beside a copy button on a rounded card. A press puts the code on the
 * workspace's clipboard, turns the button's mark into a checkmark, and asks the scheduler to turn
 * it back after `copiedMarkDuration`. Both marks go through `showSymbol`, which keeps the drawn
 * icon, the accessible description and the name that `buttonSymbol` reports in step.
 */
#include "Quillmark/UI/Kit/CodeSnippetView.hpp"

#include "Quillmark/UI/Desktop/Scheduler.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::kit {

CodeSnippetView::CodeSnippetView(std::string code, const QString& copyLabel, Workspace& workspace, Scheduler& scheduler,
                                 QWidget* parent)
    : QWidget(parent), code_(std::move(code)), workspace_(&workspace), scheduler_(&scheduler) {
    setObjectName(QStringLiteral("codeSnippet"));
    copyButton_ = new QToolButton;
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    copyButton_->setAutoRaise(true);
    // The style's own mark on a raised-on-hover button is a pale frame, lost on the snippet's pale card.
    markKeyboardFocus(*copyButton_);
    copyButton_->setIconSize(QSize(14, 14));
    copyButton_->setAccessibleName(copyLabel);
    copyButton_->setToolTip(QStringLiteral("Copy"));
    connect(copyButton_, &QToolButton::clicked, this, &CodeSnippetView::copyCode);
    // Needs `copyButton_` to exist already, and gives `symbol_` its first value.
    showSymbol("doc.on.doc", QStringLiteral("Copy"));

    // Reads the member: the `code` parameter was moved from in the initializer list and no longer
    // holds the text.
    auto* text = codeLabel(QString::fromStdString(code_));
    text->setObjectName(QStringLiteral("codeText"));
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    rowLayout->addWidget(text, 1, Qt::AlignVCenter);
    rowLayout->addWidget(copyButton_, 0, Qt::AlignVCenter);

    auto* card = new CardView(row, QMargins(12, 10, 8, 10));
    card->setFill(Shade{Tone::textBackground, 0.7});
    card->setCorner(10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

QString CodeSnippetView::buttonSymbol() const {
    return symbol_;
}

// With presses at 0 and 1000 ms, the first reset comes at about 1500 ms, so the second checkmark
// shows for about half a second; the reset at about 2500 ms finds the copy symbol already there.
void CodeSnippetView::copyCode() {
    workspace_->copyToClipboard(code_);
    showSymbol("checkmark", QStringLiteral("Copied"));
    // Every press schedules its own reset: a quick second press doesn't push the first one back.
    scheduler_->schedule(copiedMarkDuration, *this, [this] { showSymbol("doc.on.doc", QStringLiteral("Copy")); });
}

void CodeSnippetView::showSymbol(const char* symbol, const QString& description) {
    symbol_ = QString::fromLatin1(symbol);
    copyButton_->setIcon(symbolIcon(symbol, Tone::label));
    copyButton_->setAccessibleDescription(description);
}

} // namespace qm::kit

/*
 * Builds the frame of a guide card once, then refills it each time `show` is called. `show` stores
 * the card, renews the badge if the number changed, matches the block widgets to the card's blocks
 * and last passes each block and the field values to its view. `views_` and `kinds_` run in step
 * with the widgets in `blocks_`: an entry added to or removed from one must be added to or removed
 * from the others.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideStepCard.hpp"

#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

HostingGuideStepCard::HostingGuideStepCard(const HostingGuideHandlers& handlers, QWidget* parent)
    : QWidget(parent), handlers_(handlers) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The holder keeps its fixed size while the badge inside it is replaced, so the column beside
    // it doesn't shift.
    badgeHolder_ = new QWidget;
    badgeHolder_->setFixedSize(22, 22);
    auto* badgeLayout = new QHBoxLayout(badgeHolder_);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(badgeHolder_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 2, 0, 0);
    title_ = kit::makeLabel(QString(), 13, kit::Weight::semibold);
    title_->setObjectName(QStringLiteral("guideCardTitle"));
    header->addWidget(title_, 1, Qt::AlignTop);
    link_ = kit::pushButton(QString(), kit::ControlSize::small);
    link_->setObjectName(QStringLiteral("guideCardLink"));
    header->addWidget(link_, 0, Qt::AlignTop);
    // Connected once for the card's whole life. The link is read from `card_` at the click, so it
    // is the one last shown.
    connect(link_, &QPushButton::clicked, this, [this] {
        if (card_.link && handlers_.openLink)
            handlers_.openLink(card_.link->url);
    });
    column->addLayout(header);
    blocks_ = new QVBoxLayout;
    blocks_->setContentsMargins(0, 0, 0, 0);
    blocks_->setSpacing(8);
    column->addLayout(blocks_);
    row->addLayout(column, 1);

    auto* card = new kit::CardView(content, QMargins(14, 14, 14, 14));
    card->setFill(kit::Shade{kit::Tone::label, 0.05});
    card->setStroke(std::nullopt);
    card->setCorner(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void HostingGuideStepCard::show(const hosting_guide::Card& card, const HostingGuideFieldValues& values) {
    card_ = card;
    setObjectName(QStringLiteral("guideCard%1").arg(card.number));
    // `badgeNumber_` starts at 0, so the first card with another number makes the first badge.
    // Deleting a badge also takes it out of the holder's layout.
    if (badgeNumber_ != card.number) {
        delete badge_;
        badge_ = kit::stepNumberBadge(card.number, false);
        badgeHolder_->layout()->addWidget(badge_);
        badgeNumber_ = card.number;
    }
    title_->setText(kit::qs(card.title));
    link_->setVisible(card.link.has_value());
    if (card.link)
        link_->setText(kit::actionTitle(kit::qs(card.link->label)));

    // Views are matched by place and kind, never moved. Going from kinds A, B to A, C, B keeps the
    // first view, replaces the second with a new C and appends a new B. A kept view also keeps
    // what its widget holds, such as focus.
    for (std::size_t i = 0; i < card.blocks.size(); ++i) {
        const std::size_t kind = card.blocks[i].index();
        if (i < views_.size() && kinds_[i] == kind)
            continue;
        auto* view = makeBlockView(card.blocks[i], handlers_);
        if (i < views_.size()) {
            blocks_->replaceWidget(views_[i], view);
            delete views_[i];
            views_[i] = view;
            kinds_[i] = kind;
        } else {
            blocks_->addWidget(view);
            views_.push_back(view);
            kinds_.push_back(kind);
        }
    }
    // Views beyond the new card's last block are dropped from the end, which leaves the places
    // before them untouched.
    while (views_.size() > card.blocks.size()) {
        delete views_.back();
        views_.pop_back();
        kinds_.pop_back();
    }
    // Runs once there is exactly one view of the right kind per block. Kept views are filled too,
    // since their content may have changed although their kind didn't.
    for (std::size_t i = 0; i < card.blocks.size(); ++i)
        views_[i]->show(card.blocks[i], values);
}

} // namespace qm

/*
 * Builds the widgets of a sidebar row once, then fills them for a project through configure. The
 * row holds two status widgets, a plain label and a badge, and starts with both hidden. configure
 * sets the text and visibility of both on each call, so a row can be given another project without
 * traces of the last. Which of the two shows is decided by SidebarStatus::rowContent, not here.
 */
#include "Quillmark/UI/Sidebar/SidebarRowView.hpp"

#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Sidebar/SidebarStatus.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace qm {

namespace {

QLabel* statusLabel(const QFont& font) {
    auto* label = new QLabel;
    // Left to itself, QLabel guesses the format and may treat text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // A fixed width policy holds the label to its size hint, so a narrow row takes the space from
    // the name.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

} // namespace

SidebarRowView::SidebarRowView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarRow"));
    setFixedHeight(height);
    icon_ = new kit::AppIconView(26);
    name_ = new kit::ElidedLabel(Qt::ElideRight);
    name_->setObjectName(QStringLiteral("sidebarRowName"));
    name_->setFont(kit::systemFont(13.5, kit::Weight::medium));
    name_->setForegroundRole(QPalette::WindowText);

    // The system font's digits are all one width, so the percentage doesn't jitter as it counts up.
    accessory_ = statusLabel(kit::systemFont(11.5, kit::Weight::medium));
    accessory_->setObjectName(QStringLiteral("sidebarRowPercentage"));
    accessory_->setForegroundRole(QPalette::PlaceholderText);

    badgeLabel_ = statusLabel(kit::systemFont(10.5, kit::Weight::semibold));
    badgeLabel_->setObjectName(QStringLiteral("sidebarRowBadgeText"));
    // Inside the table's viewport a label would take the viewport's text role; these name theirs.
    badgeLabel_->setForegroundRole(QPalette::WindowText);
    kit::setTextTone(*badgeLabel_, kit::Tone::orange);
    // The card holds the label, so showing or hiding the card is enough for both.
    badge_ = new kit::CardView(badgeLabel_, QMargins(7, 2, 7, 2));
    badge_->setObjectName(QStringLiteral("sidebarRowBadge"));
    badge_->setCapsule(true);
    badge_->setFill(kit::Shade{kit::Tone::orange, 0.18});
    badge_->setStroke(std::nullopt);
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The widgets were made without a parent; adding them to this layout makes them children of
    // the row, which then deletes them.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 14, 0);
    layout->setSpacing(10);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    // The name takes the free width, pushing the status to the trailing edge, and is the first to give way.
    layout->addWidget(name_, 1, Qt::AlignVCenter);
    layout->addWidget(accessory_, 0, Qt::AlignVCenter);
    layout->addWidget(badge_, 0, Qt::AlignVCenter);
    accessory_->hide();
    badge_->hide();
}

void SidebarRowView::configure(const Project& project, const std::optional<std::string>& status) {
    icon_->display(project);
    const auto content = SidebarStatus::rowContent(project.name, status);
    name_->setFullText(kit::qs(content.name));
    // An absent value becomes empty text, so a hidden label doesn't keep the previous project's
    // status for callers that read it through the accessors.
    accessory_->setText(kit::qs(content.accessory.value_or("")));
    accessory_->setVisible(content.accessory.has_value());
    badgeLabel_->setText(kit::qs(content.badge.value_or("")));
    badge_->setVisible(content.badge.has_value());
    // Gives the row one spoken text with name and status together, such as the name followed by
    // "Needs you".
    setAccessibleName(kit::qs(content.accessibleLabel));
}

} // namespace qm

/*
 * Shows guide lines as a two-column grid, a number beside each line. Two vectors run in parallel,
 * so index i in both is grid row i, and `setLines` keeps them the same length while it adds or
 * removes rows at the end and refills the rest.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideNumberedList.hpp"

#include "Quillmark/UI/CloudflareSetup/HostingGuideBlockViews.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideTextView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"

#include <QGridLayout>
#include <QLabel>

namespace qm {

HostingGuideNumberedList::HostingGuideNumberedList(QWidget* parent) : QWidget(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(6);
    grid_->setColumnMinimumWidth(0, 18);
    grid_->setColumnStretch(1, 1);
}

void HostingGuideNumberedList::setLines(const std::vector<HostingGuideText>& lines) {
    // New rows start at the current count: going from 3 lines to 5 adds rows 3 and 4. Adding the
    // widgets to the grid also gives them this widget as parent.
    while (lines_.size() < lines.size()) {
        const int row = static_cast<int>(lines_.size());
        auto* number = new QLabel;
        number->setTextFormat(Qt::PlainText);
        number->setFont(kit::monospacedFont(calloutSize));
        kit::setTextTone(*number, kit::Tone::tertiaryLabel);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        number->setFixedWidth(18);
        auto* line = new HostingGuideTextView;
        grid_->addWidget(number, row, 0, Qt::AlignTop);
        grid_->addWidget(line, row, 1);
        numbers_.push_back(number);
        lines_.push_back(line);
    }
    // Deleting a widget takes it out of the layout and its parent, so the freed grid row can be
    // used again later.
    while (lines_.size() > lines.size()) {
        delete numbers_.back();
        delete lines_.back();
        numbers_.pop_back();
        lines_.pop_back();
    }
    // Kept rows are refilled too, since their text may have changed.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        numbers_[i]->setText(QString::number(i + 1) + QLatin1Char('.'));
        lines_[i]->setGuideText(lines[i], kit::Tone::secondaryLabel, calloutSize, true);
    }
}

// `at` throws `std::out_of_range` for an index past the last row.
QString HostingGuideNumberedList::numberText(std::size_t index) const {
    return numbers_.at(index)->text();
}

QString HostingGuideNumberedList::lineText(std::size_t index) const {
    return lines_.at(index)->shownText();
}

} // namespace qm

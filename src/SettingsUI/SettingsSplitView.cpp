#include "SettingsUI/SettingsSplitView.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "SettingsUI/SettingsIconBadge.hpp"
#include "SettingsUI/SettingsLayout.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

namespace {

constexpr int rowHeight = 30;
constexpr int sectionGap = 12;
constexpr int headerHeight = 26;
/// The room above a row that opens a section without a title: a gap, not a row of its own, so a screen reader
/// hears no blank item.
constexpr int gapRole = Qt::UserRole + 1;

/// Where a row is drawn within its item: below its section's gap.
QRect rowRect(const QStyleOptionViewItem& option, const QModelIndex& index) {
    return option.rect.adjusted(0, index.data(gapRole).toInt(), 0, 0);
}

/// The selected row as a soft rounded tint of the accent colour; the row widgets draw the rest.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!(index.flags() & Qt::ItemIsSelectable)) {
            // A section header is plain caption text; a gap is nothing.
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                return;
            painter->save();
            painter->setFont(kit::systemFont(11, kit::Weight::semibold));
            painter->setPen(kit::color(kit::Tone::secondaryLabel, option.palette));
            painter->drawText(option.rect.adjusted(14, 0, -8, -4), Qt::AlignLeft | Qt::AlignBottom, text);
            painter->restore();
            return;
        }
        if (!(option.state & QStyle::State_Selected))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::color(kit::Shade{kit::Tone::accent, 0.22}, option.palette));
        painter->drawRoundedRect(QRectF(rowRect(option, index)).adjusted(8, 1, -8, -1), 6, 6);
        painter->restore();
        // The list draws no focus of its own: the chosen row carries the ring while the list has the keyboard,
        // inside the row, as Qt repaints only the rows whose selection changed.
        if (const auto* list = qobject_cast<const QWidget*>(option.widget); list != nullptr && list->hasFocus())
            kit::paintFocusRing(*painter, QRectF(rowRect(option, index)).adjusted(6, 0, -6, 0), 7,
                                kit::color(kit::Tone::accent, option.palette));
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {0, index.data(Qt::SizeHintRole).toSize().height()};
    }
};

} // namespace

SettingsSidebarRow::SettingsSidebarRow(const SettingsSidebarEntry& entry, int gap, QWidget* parent)
    : QWidget(parent), entry_(entry) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge = new SettingsIconBadge(entry.symbol, entry.colors, 20, 5);
    auto* title = new QLabel(kit::qs(entry.title));
    title->setTextFormat(Qt::PlainText);
    title->setFont(kit::systemFont(13));
    title->setObjectName(QStringLiteral("settingsSidebarTitle"));
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(title);
    if (entry.subtitle) {
        auto* subtitle = new QLabel(kit::qs(*entry.subtitle));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setFont(kit::systemFont(10));
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        subtitle->setObjectName(QStringLiteral("settingsSidebarSubtitle"));
        texts->addWidget(subtitle);
    }
    auto* layout = new QHBoxLayout(this);
    // Inside the selection's rounded tint, which stands 8 points in.
    layout->setContentsMargins(16 - SettingsIconBadge::shadowRoom, 2 + gap, 12, 2);
    layout->setSpacing(0);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    layout->addSpacing(10 - SettingsIconBadge::shadowRoom);
    layout->addLayout(texts, 1);
}

SettingsSplitViewBase::SettingsSplitViewBase(const std::vector<Section>& sections, QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter(Qt::Horizontal)), list_(new QListWidget), detailArea_(new QWidget),
      detailLayout_(new QVBoxLayout(detailArea_)) {
    setMinimumSize(static_cast<int>(SettingsLayout::windowMinimumWidth),
                   static_cast<int>(SettingsLayout::windowMinimumHeight));
    list_->setObjectName(QStringLiteral("settingsSidebar"));
    list_->setAccessibleName(QStringLiteral("Settings"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setMinimumWidth(static_cast<int>(SettingsLayout::sidebarMinimumWidth));
    list_->setMaximumWidth(static_cast<int>(SettingsLayout::sidebarMaximumWidth));
    list_->setSpacing(0);
    QPalette sidebarPalette = list_->palette();
    sidebarPalette.setColor(QPalette::Base, kit::color(kit::Tone::quaternaryFill, palette()));
    list_->setPalette(sidebarPalette);

    // Every section starts with its header, or with a gap above its first row that sets it apart (above the first
    // section: the top margin).
    for (const auto& section : sections) {
        if (section.title) {
            auto* header = new QListWidgetItem(kit::qs(*section.title), list_);
            header->setFlags(Qt::NoItemFlags);
            header->setSizeHint(QSize(0, headerHeight));
        }
        int gap = section.title ? 0 : sectionGap;
        for (const auto& entry : section.items) {
            auto* item = new QListWidgetItem(list_);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setSizeHint(QSize(0, rowHeight + gap));
            item->setData(gapRole, gap);
            item->setData(Qt::AccessibleTextRole, kit::qs(entry.title));
            list_->setItemWidget(item, new SettingsSidebarRow(entry, gap));
            rows_.push_back(list_->row(item));
            gap = 0;
        }
    }
    connect(list_, &QListWidget::itemSelectionChanged, this, &SettingsSplitViewBase::selectionChanged);

    detailArea_->setObjectName(QStringLiteral("settingsDetail"));
    detailArea_->setAutoFillBackground(true);
    detailArea_->setBackgroundRole(QPalette::Window);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);

    splitter_->addWidget(list_);
    splitter_->addWidget(detailArea_);
    // A splitter lowers each widget it takes, so screen readers would hear the page before the sidebar.
    list_->stackUnder(detailArea_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setHandleWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}

int SettingsSplitViewBase::rowOfItem(int index) const {
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(index)] : -1;
}

void SettingsSplitViewBase::showItem(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    const bool changed = index != selected_ || detail_ == nullptr;
    selected_ = index;
    syncing_ = true;
    list_->setCurrentRow(rows_[static_cast<std::size_t>(index)]);
    syncing_ = false;
    if (!changed)
        return;
    // A new view each time: a pane starts afresh from what it reads.
    delete detail_;
    detail_ = makeDetail(index);
    if (detail_ != nullptr) {
        detailLayout_->addWidget(detail_);
        // Shown now, not on a later turn as a child added to a shown window would be.
        detail_->show();
    }
}

void SettingsSplitViewBase::selectionChanged() {
    if (syncing_)
        return;
    const auto selected = list_->selectedItems();
    const int row = selected.isEmpty() ? -1 : list_->row(selected.first());
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it == rows_.end()) {
        // Empty space or a header was clicked: the selection stays where it was.
        syncing_ = true;
        list_->setCurrentRow(rowOfItem(selected_));
        syncing_ = false;
        return;
    }
    const int index = static_cast<int>(it - rows_.begin());
    if (index == selected_)
        return;
    showItem(index);
    picked(index);
}

void SettingsSplitViewBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hasSetInitialWidth_)
        return;
    // The divider is placed once, at the sidebar's minimum width; afterwards it stays where the user drags it.
    hasSetInitialWidth_ = true;
    const int sidebar = static_cast<int>(SettingsLayout::sidebarMinimumWidth);
    splitter_->setSizes({sidebar, std::max(1, splitter_->width() - sidebar - splitter_->handleWidth())});
}

} // namespace qm

#pragma once

#include <QColor>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QListWidget;
class QSplitter;
class QVBoxLayout;

namespace qm {

/// One entry of the settings sidebar: what selecting it selects, and its look.
template <class Id> struct SettingsSidebarItem {
    Id id;
    std::string title;
    std::optional<std::string> subtitle;
    std::string symbol;
    std::vector<QColor> colors;
};

/// A section of the sidebar; without a title it has no header, only the gap that sets it apart.
template <class Id> struct SettingsSidebarSection {
    std::string id;
    std::optional<std::string> title;
    std::vector<SettingsSidebarItem<Id>> items;
};

/// What a sidebar row shows of its item.
struct SettingsSidebarEntry {
    std::string title;
    std::optional<std::string> subtitle;
    std::string symbol;
    std::vector<QColor> colors;
};

/// A sidebar row: the item's badge (20 points, corner 5) and, 10 points after it, its title (13 points, one line)
/// over its subtitle (10 points, secondary, one line) when it has one; `gap` points of room above it open a section.
class SettingsSidebarRow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSidebarRow(const SettingsSidebarEntry& entry, int gap = 0, QWidget* parent = nullptr);
    const SettingsSidebarEntry& entry() const { return entry_; }

private:
    SettingsSidebarEntry entry_;
};

/// The two columns of the Settings window, for any kind of item (SettingsSplitView): the sidebar list and the
/// detail area, at least 720 × 520 points. The sidebar can't be collapsed; it stays between 220 and 380 points and
/// opens at 220, after which the divider stays where the user puts it. Picking an item makes its detail view anew;
/// clicking empty space keeps the selection.
class SettingsSplitViewBase : public QWidget {
    Q_OBJECT

public:
    struct Section {
        std::string id;
        std::optional<std::string> title;
        std::vector<SettingsSidebarEntry> items;
    };

    QListWidget* sidebar() const { return list_; }
    QSplitter* splitter() const { return splitter_; }
    /// The detail view shown now.
    QWidget* detail() const { return detail_; }
    /// The selected item's place among all items, in display order.
    int selectedIndex() const { return selected_; }
    /// The list row of the item at a place among all items (rows also hold section headers).
    int rowOfItem(int index) const;
    /// Whether the divider was placed (once, when the view was first shown).
    bool hasSetInitialWidth() const { return hasSetInitialWidth_; }

protected:
    SettingsSplitViewBase(const std::vector<Section>& sections, QWidget* parent);
    /// Shows the item at `index`: selects its row and makes its detail view.
    void showItem(int index);
    virtual QWidget* makeDetail(int index) = 0;
    /// The user picked the item at `index`.
    virtual void picked(int index) = 0;

    void showEvent(QShowEvent* event) override;

private:
    void selectionChanged();

    QSplitter* splitter_;
    QListWidget* list_;
    QWidget* detailArea_;
    QVBoxLayout* detailLayout_;
    QWidget* detail_ = nullptr;
    std::vector<int> rows_; ///< the list row of each item
    int selected_ = -1;
    bool syncing_ = false;
    bool hasSetInitialWidth_ = false;
};

/// The split view over items identified by `Id`: the sidebar's selection is `selection()`, and `detail` makes the
/// view of the selected item each time it becomes the selection.
template <class Id> class SettingsSplitView final : public SettingsSplitViewBase {
public:
    SettingsSplitView(const std::vector<SettingsSidebarSection<Id>>& sections, Id selection,
                      std::function<QWidget*(const Id&)> detail, QWidget* parent = nullptr)
        : SettingsSplitViewBase(entries(sections), parent), detail_(std::move(detail)) {
        for (const auto& section : sections)
            for (const auto& item : section.items)
                ids_.push_back(item.id);
        setSelection(selection);
    }

    const Id& selection() const { return ids_.at(static_cast<std::size_t>(selectedIndex())); }
    /// Selects an item of the sidebar; an id no item has changes nothing.
    void setSelection(const Id& id) {
        const auto it = std::find(ids_.begin(), ids_.end(), id);
        if (it != ids_.end())
            showItem(static_cast<int>(it - ids_.begin()));
    }

    /// Told when the user picks another item.
    std::function<void(const Id&)> onSelectionChange;

protected:
    QWidget* makeDetail(int index) override {
        return detail_ ? detail_(ids_.at(static_cast<std::size_t>(index))) : nullptr;
    }
    void picked(int index) override {
        if (onSelectionChange)
            onSelectionChange(ids_.at(static_cast<std::size_t>(index)));
    }

private:
    static std::vector<Section> entries(const std::vector<SettingsSidebarSection<Id>>& sections) {
        std::vector<Section> out;
        for (const auto& section : sections) {
            Section entry{section.id, section.title, {}};
            for (const auto& item : section.items)
                entry.items.push_back({item.title, item.subtitle, item.symbol, item.colors});
            out.push_back(std::move(entry));
        }
        return out;
    }

    std::function<QWidget*(const Id&)> detail_;
    std::vector<Id> ids_;
};

} // namespace qm

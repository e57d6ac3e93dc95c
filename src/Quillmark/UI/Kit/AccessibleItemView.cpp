/*
 * Presents a Qt list or table view to assistive tools as one widget interface with numbered
 * children. AccessibleItemViewWidget makes an AccessibleItem when a child number is asked for,
 * registers it with QAccessible and keeps its id in items_. In a table the numbers run over a grid
 * with one extra row and column for the headers, so child() and logicalIndex() must stay each
 * other's inverse. An item holds just a persistent index or a section number and reads text, place
 * and state from the view at each call. modelChange() drops the items once their numbers may have
 * shifted.
 */
#include "Quillmark/UI/Kit/AccessibleItemView.hpp"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <map>

namespace qm::kit {

namespace {

/// What a child of a list or table is: an item, a header's section, or the table's corner.
enum class ItemPart { item, columnHeader, rowHeader, corner };

// Builds the selection command for choosing one item. Single selection replaces what was selected,
// other modes add to it, and the view's behavior widens the command: an extended-selection table
// that selects rows gets Select | Rows. NoSelection isn't told apart here, so doAction() rules it
// out before calling.
QItemSelectionModel::SelectionFlags choosing(const QAbstractItemView& view) {
    QItemSelectionModel::SelectionFlags flags = view.selectionMode() == QAbstractItemView::SingleSelection
                                                    ? QItemSelectionModel::ClearAndSelect
                                                    : QItemSelectionModel::Select;
    if (view.selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    else if (view.selectionBehavior() == QAbstractItemView::SelectColumns)
        flags |= QItemSelectionModel::Columns;
    return flags;
}

/// One child of a list or table, told from the view's model each time it is asked.
class AccessibleItem final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
public:
    // `index` matters only for an item and `section` only for a header; the corner uses neither.
    // child() passes an invalid index or -1 for what doesn't apply.
    AccessibleItem(QAbstractItemView* view, ItemPart part, const QModelIndex& index, int section)
        : view_(view), part_(part), index_(index), section_(section) {}

    // An item can be asked after its view or its row is gone: view_ is then null or index_
    // invalid. Methods that read the model check this first. Headers and the corner carry no
    // index, so for them a view with a model is enough.
    bool isValid() const override {
        return view_ != nullptr && view_->model() != nullptr && (part_ != ItemPart::item || index_.isValid());
    }
    QObject* object() const override { return nullptr; }
    // windowHandle() is null until the top-level widget has a native window, so even a live view
    // can give null here.
    QWindow* window() const override { return view_ != nullptr ? view_->window()->windowHandle() : nullptr; }

    // Asks QAccessible for the view's interface each time rather than keeping a pointer to it.
    // Once the view is gone the answer is null, which the header cell methods check for.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        const QAbstractItemModel& model = *view_->model();
        switch (part_) {
        case ItemPart::item:
            if (kind == QAccessible::Name) {
                // The model's accessible text wins; when it gives none, or an empty one, the
                // displayed text is the name.
                const QString told = model.data(index_, Qt::AccessibleTextRole).toString();
                return told.isEmpty() ? model.data(index_, Qt::DisplayRole).toString() : told;
            }
            if (kind == QAccessible::Description)
                return model.data(index_, Qt::AccessibleDescriptionRole).toString();
            return {};
        case ItemPart::columnHeader:
        case ItemPart::rowHeader:
            if (kind == QAccessible::Name)
                return model.headerData(section_, orientation(), Qt::DisplayRole).toString();
            if (kind == QAccessible::Description)
                return model.headerData(section_, orientation(), Qt::AccessibleDescriptionRole).toString();
            return {};
        case ItemPart::corner:
            return {};
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        if (part_ == ItemPart::item) {
            // visualRect() counts from the viewport's corner, not the view's, which also holds the
            // headers and frame. With the viewport at (300, 200) on screen, an item at (0, 40) is
            // reported at (300, 240).
            QRect shown = view_->visualRect(index_);
            shown.translate(view_->viewport()->mapToGlobal(QPoint(0, 0)));
            return shown;
        }
        QHeaderView* header = headerView();
        if (header == nullptr || part_ == ItemPart::corner)
            return {};
        const QPoint zero = header->mapToGlobal(QPoint(0, 0));
        // The section's position already includes scrolling. It moves the rectangle along one axis
        // only, and the header's thickness fills the other: a column section starting at 80, 60
        // wide, in a header at (100, 50) gives x 180, y 50 and width 60.
        const int start = header->sectionViewportPosition(section_);
        const int size = header->sectionSize(section_);
        return orientation() == Qt::Horizontal ? QRect(zero.x() + start, zero.y(), size, header->height())
                                               : QRect(zero.x(), zero.y() + start, header->width(), size);
    }

    QAccessible::Role role() const override {
        switch (part_) {
        case ItemPart::item:
            return qobject_cast<const QTableView*>(view_.data()) != nullptr ? QAccessible::Cell : QAccessible::ListItem;
        case ItemPart::columnHeader:
            return QAccessible::ColumnHeader;
        case ItemPart::rowHeader:
            return QAccessible::RowHeader;
        case ItemPart::corner:
            return QAccessible::Pane;
        }
        return QAccessible::NoRole;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        // With nothing to read from, `invalid` is the one flag set; going on would use a null view
        // or model.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool viewShows = view_->isVisible();
        if (part_ != ItemPart::item) {
            QHeaderView* header = headerView();
            // Headers and the corner report nothing but whether they show. The corner is always
            // told as invisible, which agrees with its empty rect() and text.
            state.invisible = !viewShows || header == nullptr || !header->isVisible() || part_ == ItemPart::corner;
            return state;
        }
        // A hidden view shows none of its items, and an item out of the viewport isn't seen.
        state.invisible = !viewShows || !view_->viewport()->rect().intersects(view_->visualRect(index_));
        QItemSelectionModel* selection = view_->selectionModel();
        state.selected = selection != nullptr && selection->isSelected(index_);
        // The current item has the keyboard only while its view has it: Qt's account keeps it focused wherever the
        // keyboard went, so a screen reader hears two focused things.
        state.focused = viewShows && view_->hasFocus() && selection != nullptr && selection->currentIndex() == index_;
        const Qt::ItemFlags flags = view_->model()->flags(index_);
        state.disabled = !(flags & Qt::ItemIsEnabled);
        state.editable = (flags & Qt::ItemIsEditable) != 0;
        if (view_->selectionMode() != QAbstractItemView::NoSelection) {
            state.focusable = true;
            state.selectable = true;
            // The two flags tell the modes apart. A ContiguousSelection view sets neither and is
            // reported as plainly selectable.
            state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        const QVariant check = view_->model()->data(index_, Qt::CheckStateRole);
        // An item without a check box gives an invalid value. Its toInt() would be 0, the same as
        // Qt::Unchecked, so without this test each plain item would be told as an unchecked box.
        if (check.isValid()) {
            state.checkable = true;
            state.checked = check.toInt() == Qt::Checked;
            state.checkStateMixed = check.toInt() == Qt::PartiallyChecked;
        }
        return state;
    }

    // The result travels as void*, so the cast to the exact base must happen here: with several
    // bases, each interface lies at its own address inside the object, and a bare `this` would
    // point at the wrong one. Headers and the corner offer neither interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (part_ != ItemPart::item)
            return nullptr;
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The table cell.
    bool isSelected() const override {
        return isValid() && view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return index_.column(); }
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // Choosing it, as a click does.
    QStringList actionNames() const override {
        // An item of a view without selection offers no action; doAction() repeats the same
        // conditions, since it can be called without asking for the names first.
        return isValid() && view_->selectionMode() != QAbstractItemView::NoSelection ? QStringList{toggleAction()}
                                                                                     : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name != toggleAction() || !isValid() || view_->selectionModel() == nullptr ||
            view_->selectionMode() == QAbstractItemView::NoSelection)
            return;
        QItemSelectionModel& selection = *view_->selectionModel();
        // Choosing a selected item again deselects it, except in single selection, where it stays
        // selected. Deselecting goes through select(), which leaves the current index where it is,
        // while choosing moves it.
        if (isSelected() && view_->selectionMode() != QAbstractItemView::SingleSelection)
            selection.select(index_, QItemSelectionModel::Deselect);
        else if (!isSelected())
            selection.setCurrentIndex(index_, choosing(*view_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Everything but a row header counts as horizontal, the corner included, so callers must rule
    // the corner out themselves.
    Qt::Orientation orientation() const { return part_ == ItemPart::rowHeader ? Qt::Vertical : Qt::Horizontal; }
    // Null for a list, which has no headers; rect() and state() both allow for that.
    QHeaderView* headerView() const {
        const auto* table = qobject_cast<const QTableView*>(view_.data());
        if (table == nullptr)
            return nullptr;
        return part_ == ItemPart::rowHeader ? table->verticalHeader() : table->horizontalHeader();
    }

    // Turns null when the view is destroyed, which isValid() relies on.
    QPointer<QAbstractItemView> view_;
    ItemPart part_;
    // Persistent, so it follows its item when rows are inserted or moved and turns invalid when
    // the item is removed. A plain QModelIndex kept between calls could name another item or a
    // stale one.
    QPersistentModelIndex index_;
    int section_;
};

/// A list (one item per row of the view's column) or a table (a row of column headers first, and each row led by its
/// row header, as Qt numbers them).
class AccessibleItemViewWidget final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleItemViewWidget(QAbstractItemView& view)
        : QAccessibleWidget(&view,
                            qobject_cast<QTableView*>(&view) != nullptr ? QAccessible::Table : QAccessible::List) {}
    // The items are held by QAccessible, not by the map, so destroying items_ alone would leave
    // them registered.
    ~AccessibleItemViewWidget() override { forgetItems(); }

    int childCount() const override {
        if (model() == nullptr)
            return 0;
        // The extra row and column are the headers: 2 rows and 3 columns make 3 * 4 = 12 children.
        return isTable() ? (rows() + 1) * (columns() + 1) : rows();
    }

    QAccessibleInterface* child(int logical) const override {
        if (model() == nullptr || logical < 0 || logical >= childCount())
            return nullptr;
        // The same number should give the same interface, as indexOfChild() compares ids. An id
        // that QAccessible no longer knows gives null; the child is then made anew and its entry
        // below is overwritten.
        if (const auto known = items_.find(logical); known != items_.end())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(known->second))
                return iface;
        AccessibleItem* made = nullptr;
        if (!isTable()) {
            made = new AccessibleItem(view(), ItemPart::item, model()->index(logical, listColumn(), root()), -1);
        } else {
            // With 3 columns the grid is 4 wide. Child 10 gives row 10 / 4 - 1 = 1 and column 10 %
            // 4 - 1 = 1; child 8 gives row 1 and column -1, the header of row 1; child 0 gives -1
            // for both, the corner.
            const int row = logical / (columns() + 1) - 1;
            const int column = logical % (columns() + 1) - 1;
            if (row < 0 && column < 0)
                made = new AccessibleItem(view(), ItemPart::corner, {}, -1);
            else if (row < 0)
                made = new AccessibleItem(view(), ItemPart::columnHeader, {}, column);
            else if (column < 0)
                made = new AccessibleItem(view(), ItemPart::rowHeader, {}, row);
            else
                made = new AccessibleItem(view(), ItemPart::item, model()->index(row, column, root()), -1);
        }
        // Registering hands the item to QAccessible, which keeps it until forgetItems() deletes it
        // by this id.
        items_[logical] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only children that child() has already made can be found; for others the answer is -1.
        // The const_cast is there because uniqueId() takes a non-const pointer.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (const auto& [logical, each] : items_)
            if (each == id)
                return logical;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (model() == nullptr)
            return nullptr;
        // indexAt() expects viewport coordinates, while the caller gives screen ones. A point
        // where the view finds no item gives null.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(logicalIndex(index.row(), index.column())) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // Other requests go to the base class, so what it offers for a widget stays available.
        return QAccessibleWidget::interface_cast(type);
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // The range check keeps a bad column from landing on another child: with 3 columns, row 0
        // and column 3 would make number 1 * 4 + 3 + 1 = 8, the header of row 1.
        if (row < 0 || row >= rows() || column < 0 || column >= columns())
            return nullptr;
        return child(logicalIndex(row, column));
    }
    int selectedCellCount() const override { return static_cast<int>(selectedIndexes().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : selectedIndexes())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column()))
                cells.push_back(cell);
        return cells;
    }
    QString columnDescription(int column) const override {
        return model() != nullptr ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override {
        return model() != nullptr ? model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    QList<int> selectedColumns() const override {
        QList<int> chosen;
        // Qt lists a column here only when all its rows are selected, and selectedRows() works the
        // same way for rows. A single selected cell in a larger table thus counts in
        // selectedCellCount() but in neither of these.
        if (QItemSelectionModel* selection = view()->selectionModel())
            for (const QModelIndex& index : selection->selectedColumns())
                chosen.push_back(index.column());
        return chosen;
    }
    QList<int> selectedRows() const override {
        QList<int> chosen;
        if (QItemSelectionModel* selection = view()->selectionModel())
            for (const QModelIndex& index : selection->selectedRows())
                chosen.push_back(index.row());
        return chosen;
    }
    bool isColumnSelected(int column) const override {
        return view()->selectionModel() != nullptr && view()->selectionModel()->isColumnSelected(column, root());
    }
    bool isRowSelected(int row) const override {
        return view()->selectionModel() != nullptr && view()->selectionModel()->isRowSelected(row, root());
    }
    // The 0 just names one cell of the row, and the Rows flag widens the choice to the whole of
    // it. That cell also becomes current: selecting row 4 moves the current index to row 4, column
    // 0.
    bool selectRow(int row) override { return choose(row, 0, QItemSelectionModel::Rows, true); }
    bool selectColumn(int column) override { return choose(0, column, QItemSelectionModel::Columns, true); }
    bool unselectRow(int row) override { return choose(row, 0, QItemSelectionModel::Rows, false); }
    bool unselectColumn(int column) override { return choose(0, column, QItemSelectionModel::Columns, false); }

    // Clearing everything is enough, because child() makes items again under the new numbers when
    // asked.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Items read the model each time; only rows and columns that come or go move the numbers.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            forgetItems();
    }

private:
    // The cast holds because the constructor accepts nothing but a QAbstractItemView.
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }
    // Rows, columns and indexes are all taken under the view's root, which need not be the top of
    // the model.
    QModelIndex root() const { return view()->rootIndex(); }
    bool isTable() const { return qobject_cast<const QTableView*>(view()) != nullptr; }
    // A list shows a single column of its model, and not necessarily the first, so items must be
    // taken from that one.
    int listColumn() const {
        const auto* list = qobject_cast<const QListView*>(view());
        return list != nullptr ? list->modelColumn() : 0;
    }
    int rows() const { return model() != nullptr ? model()->rowCount(root()) : 0; }
    int columns() const {
        if (model() == nullptr)
            return 0;
        // A list counts as one column however many its model has.
        return isTable() ? model()->columnCount(root()) : 1;
    }
    /// The child number of the item at `row` and `column`, as the view numbers it in its events.
    int logicalIndex(int row, int column) const { return isTable() ? (row + 1) * (columns() + 1) + column + 1 : row; }
    QModelIndexList selectedIndexes() const {
        return view()->selectionModel() != nullptr ? view()->selectionModel()->selectedIndexes() : QModelIndexList();
    }

    // Does the work of the four row and column methods. False means the request was refused: no
    // selection model, no such cell or a view without selection. True means it was passed on; the
    // outcome isn't read back.
    bool choose(int row, int column, QItemSelectionModel::SelectionFlag whole, bool on) {
        QItemSelectionModel* selection = view()->selectionModel();
        const QModelIndex index = model() != nullptr ? model()->index(row, column, root()) : QModelIndex();
        if (selection == nullptr || !index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        if (!on) {
            // The current index stays put; only the selection changes.
            selection->select(index, QItemSelectionModel::Deselect | whole);
            return true;
        }
        const QItemSelectionModel::SelectionFlags flags =
            (view()->selectionMode() == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
                                                                           : QItemSelectionModel::Select) |
            whole;
        selection->setCurrentIndex(index, flags);
        return true;
    }

    void forgetItems() {
        // The map is emptied before the first deletion, so no entry names an item that is already
        // gone. The clear() is needed because a moved-from map isn't guaranteed to be empty.
        const auto items = std::move(items_);
        items_.clear();
        for (const auto& [logical, id] : items)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Child number to registered id; mutable because the const child() fills it on demand.
    mutable std::map<int, QAccessible::Id> items_;
};

QList<QAccessibleInterface*> AccessibleItem::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    if (cells == nullptr || qobject_cast<const QTableView*>(view_.data()) == nullptr)
        return {};
    // Column headers fill the first grid row after the corner, so the header of column 2 is child
    // 3.
    return {table->child(index_.column() + 1)};
}

QList<QAccessibleInterface*> AccessibleItem::rowHeaderCells() const {
    QAccessibleInterface* table = parent();
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    if (cells == nullptr || qobject_cast<const QTableView*>(view_.data()) == nullptr)
        return {};
    // A row's header opens its grid row: with 3 columns, row 1 gives (1 + 1) * 4 = 8.
    return {table->child((index_.row() + 1) * (cells->columnCount() + 1))};
}

} // namespace

// Other item views, such as a QTreeView, also get null. Each call makes a new interface, which
// passes to the caller.
QAccessibleInterface* accessibleItemView(QWidget& widget) {
    auto* view = qobject_cast<QAbstractItemView*>(&widget);
    if (view == nullptr || (qobject_cast<QListView*>(view) == nullptr && qobject_cast<QTableView*>(view) == nullptr))
        return nullptr;
    return new AccessibleItemViewWidget(*view);
}

} // namespace qm::kit

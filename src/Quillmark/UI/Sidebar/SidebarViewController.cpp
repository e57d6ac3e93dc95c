/*
 * Shows the model's projects as a draggable Qt list and sends the user's clicks, drops and menu
 * choices back to the model and coordinator. An observation loop runs refresh, which hands the
 * current projects to the mirror; its answer decides whether rows are reconfigured, rebuilt or
 * left, and the selection is synced after that. The list turns drag events into row boundaries and
 * leaves the decisions to the controller, which asks the mirror. A drag must be bracketed by
 * dragBegan and dragEnded, because refresh leaves the table alone in between. The syncing_ flag
 * marks the controller's own edits, so the selection signals they cause aren't written to the
 * model.
 */
#include "Quillmark/UI/Sidebar/SidebarViewController.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KeyHint.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Sidebar/SidebarRowView.hpp"
#include "Quillmark/UI/Sidebar/SidebarStatus.hpp"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qm {

namespace {

// Built from pointer and length, so the text needs no terminating null.
const QString dragMimeType =
    QString::fromLatin1(SidebarListMirror::dragType.data(), static_cast<qsizetype>(SidebarListMirror::dragType.size()));

/// A row's drag: the app's id under the private type, and which table it left from, so that only this table's
/// own drags are taken (another table's, or another application's data of the same type, are refused).
class SidebarDragData final : public QMimeData {
public:
    explicit SidebarDragData(const SidebarList* source) : source_(source) {}
    const SidebarList* source() const { return source_.data(); }

private:
    // Turns null when the list is destroyed during a drag, so comparing source() with a living
    // list fails instead of reading a dangling pointer.
    QPointer<const SidebarList> source_;
};

// Reads back the bytes that dragData stored; null data or data without the private type gives
// none, so canDrop can pass on whatever an event carries.
std::optional<std::string> draggedText(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(dragMimeType))
        return std::nullopt;
    return data->data(dragMimeType).toStdString();
}

/// Rows drawn as a source list: a soft rounded tint for the selected row; the row views draw the rest.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class isn't called, so Qt draws no text, hover or selection of its own under the
    // row views.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        if (!(option.state & QStyle::State_Selected))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::color(kit::Shade{kit::Tone::accent, 0.22}, option.palette));
        // Leaves 6 units free at the sides and 2 above and below: a row of 240 by 40 gets a tint
        // of 228 by 36.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(6, 2, -6, -2), 6, 6);
        painter->restore();
    }
    // Only the height counts, since a top-to-bottom list view stretches its rows to the viewport's
    // width.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, SidebarRowView::height};
    }
};

} // namespace

// The list

SidebarList::SidebarList(SidebarViewController& owner, QWidget* parent) : QListWidget(parent), owner_(&owner) {
    setObjectName(QStringLiteral("sidebarList"));
    setAccessibleName(QStringLiteral("Apps"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets Qt measure one row and reuse the result, which holds only as long as every row has
    // SidebarRowView::height.
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust); // rows follow the sidebar's width
    // setItemDelegate doesn't take ownership; the list as parent is what deletes the delegate.
    setItemDelegate(new SidebarRowDelegate(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false); // drawn by paintEvent, where the drop really lands
    // The clear base colour and the viewport's missing fill let the tint from the controller's
    // paintEvent show through the list.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, 8, 0, 0);
}

// Boundary n lies above row n, and count() lies below the last row. QRect::bottom() is the last
// pixel inside, so for row 2 at y 80 with height 40 the limit is 119 - 10 = 109: y 108 gives
// boundary 2, y 109 gives 3.
int SidebarList::dropRow(QPoint position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return position.y() < 0 ? 0 : count();
    const QRect rect = visualRect(index);
    // The lowest quarter of a row means below it; anywhere else, including onto the row, means above it.
    return position.y() >= rect.bottom() - rect.height() / 4 ? index.row() + 1 : index.row();
}

// The caller owns the result. The list itself goes into the data as the source, which
// dragEnterEvent and canDrop later compare with the list under the pointer.
std::unique_ptr<QMimeData> SidebarList::dragData(int row) const {
    const auto text = owner_->mirror_.dragText(row);
    if (!text)
        return nullptr;
    auto data = std::make_unique<SidebarDragData>(this);
    data->setData(dragMimeType, QByteArray::fromStdString(*text));
    return data;
}

// Replaces the base version, which removes the dragged row itself after a successful move; here
// the row has already been moved by the controller's drop.
void SidebarList::startDrag(Qt::DropActions) {
    auto data = dragData(currentRow());
    if (!data)
        return;
    // exec runs a nested event loop in which this list can be destroyed, so owner_ may be touched
    // afterwards only if this pointer still holds.
    QPointer<SidebarList> self(this);
    // Must come before exec: refresh passes that run in the nested loop have to find the mirror
    // dragging, or they could rebuild the table under the drag.
    owner_->dragBegan();
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence the release.
    drag->setMimeData(data.release());
    if (auto* row = owner_->rowView(currentRow()))
        drag->setPixmap(row->grab());
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (self)
        owner_->dragEnded();
}

// Shared by the enter and move events. The stored boundary is what paintEvent draws, and a repaint
// is asked for only when it changes, since move events arrive for every small movement.
bool SidebarList::hover(QDropEvent* event) {
    const int row = dropRow(event->position().toPoint());
    const bool allowed = owner_->canDrop(event->mimeData(), row);
    const std::optional<int> indicator = allowed ? std::optional<int>(row) : std::nullopt;
    if (indicator != indicatorRow_) {
        indicatorRow_ = indicator;
        viewport()->update();
    }
    return allowed;
}

void SidebarList::dragEnterEvent(QDragEnterEvent* event) {
    const auto* data = dynamic_cast<const SidebarDragData*>(event->mimeData());
    if (data == nullptr || data->source() != this) {
        // Qt sends no move or drop events for a drag whose enter event was ignored, so a foreign
        // drag ends its business with this list here.
        event->ignore();
        return;
    }
    // Entered over the dragged row itself, the drop isn't allowed yet, but the drag must be followed.
    hover(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SidebarList::dragMoveEvent(QDragMoveEvent* event) {
    if (hover(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Clears just the line. The drag itself goes on until exec returns in startDrag, so the pointer
// may come back and be followed again.
void SidebarList::dragLeaveEvent(QDragLeaveEvent* event) {
    indicatorRow_.reset();
    viewport()->update();
    event->accept();
}

// The indicator goes first, because its row number refers to the order before the drop. The base
// class isn't called, as QListWidget would handle the drop on its items as well.
void SidebarList::dropEvent(QDropEvent* event) {
    indicatorRow_.reset();
    viewport()->update();
    if (owner_->drop(event->mimeData(), dropRow(event->position().toPoint()))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SidebarList::mousePressEvent(QMouseEvent* event) {
    // A right click opens the clicked app's menu without selecting it.
    if (event->button() == Qt::RightButton) {
        // Qt delivers the context menu request as an event of its own, so skipping the base class
        // here stops the selection change but not the menu.
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void SidebarList::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    viewport()->update(); // the focus ring
}

void SidebarList::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

// The base paints first, so the focus ring and the drop line lie over the delegate's tint.
void SidebarList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // The list draws no focus of its own: a ring round it shows it has the keyboard.
    if (hasFocus()) {
        // This painter must be gone before the second one below opens on the viewport, since a
        // device takes one active painter at a time; the block ends it.
        QPainter ring(viewport());
        kit::paintFocusRing(ring, QRectF(viewport()->rect()), 6, kit::color(kit::Tone::accent, palette()));
    }
    if (!indicatorRow_ || count() == 0)
        return;
    const int row = *indicatorRow_;
    // Boundary count() has no row of its own, so the last row's lower edge is used. The 1 makes up
    // for QRect::bottom(): three rows of 40 end at pixel 119, and the line goes to 120.
    const int y = row < count() ? visualRect(model()->index(row, 0)).top()
                                : visualRect(model()->index(count() - 1, 0)).bottom() + 1;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = kit::color(kit::Tone::accent, palette());
    painter.setPen(QPen(accent, 2));
    // Starts at 14, about where the small circle around x 10 with radius 3.5 ends, so the line
    // doesn't run through it.
    painter.drawLine(QPointF(14, y), QPointF(viewport()->width() - 8, y));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawEllipse(QPointF(10, y), 3.5, 3.5);
}

// The controller

SidebarViewController::SidebarViewController(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("sidebar"));
    // Made without a parent; adding the list to the layout further down makes it this widget's
    // child, and so deletes it with the sidebar. The button gets its parent the same way.
    list_ = new SidebarList(*this);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt emits this for the controller's own selection changes too; selectionChanged tells them
    // apart by syncing_. No selection is passed on as -1.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = list_->selectionModel()->selectedRows();
        selectionChanged(selected.isEmpty() ? -1 : selected.front().row());
    });
    connect(list_, &QWidget::customContextMenuRequested, this, &SidebarViewController::showContextMenu);

    addApp_ = new QPushButton(kit::actionTitle(QStringLiteral("Add App")));
    kit::markKeyboardFocus(*addApp_);
    addApp_->setObjectName(QStringLiteral("addAppButton"));
    addApp_->setIcon(kit::symbolIcon("plus", kit::Tone::label));
    addApp_->setIconSize(QSize(13, 13));
    addApp_->setFont(kit::systemFont(13, kit::Weight::medium));
    addApp_->setMinimumHeight(30);
    addApp_->setFlat(true);
    addApp_->setToolTip(kit::plainToolTip(
        QStringLiteral("Connect another Xcode project (%1)").arg(kit::keyHint(QKeySequence(Qt::CTRL | Qt::Key_O)))));
    addApp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(addApp_, &QPushButton::clicked, this, [this] { context_.coordinator.addApp(); });

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(12, 0, 12, 14);
    buttonRow->addWidget(addApp_);
    buttonRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(list_, 1);
    layout->addLayout(buttonRow);

    // Made last, because refresh needs the list to exist.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { refresh(); });
}

// Members are destroyed in reverse order, so observation_, declared last, goes before the mirror
// and context that refresh reads. The list and button are Qt children and go later, with the
// QWidget base.
SidebarViewController::~SidebarViewController() = default;

void SidebarViewController::paintEvent(QPaintEvent*) {
    // A faint tint sets the list of apps apart from the content beside it, as a source list is.
    QPainter painter(this);
    painter.fillRect(rect(), kit::color(kit::Tone::quaternaryFill, palette()));
}

// Gives null for a row outside the list and for an item that has no view yet, so callers must
// check.
SidebarRowView* SidebarViewController::rowView(int row) const {
    if (row < 0 || row >= list_->count())
        return nullptr;
    return qobject_cast<SidebarRowView*>(list_->itemWidget(list_->item(row)));
}

std::optional<std::string> SidebarViewController::statusText(const Project& project) const {
    return SidebarStatus::statusText(context_.model, project);
}

// Used for updates, rebuilds and drops alike. The status is read once and given to both the view
// and the accessible text, so the two can't disagree.
void SidebarViewController::configureRow(QListWidgetItem& item, SidebarRowView& view, const Project& project) const {
    const std::optional<std::string> status = statusText(project);
    view.configure(project, status);
    // The row's own labels are no list item: assistive tools hear the item as the app's name and status.
    item.setData(Qt::AccessibleTextRole, kit::qs(SidebarStatus::rowContent(project.name, status).accessibleLabel));
}

void SidebarViewController::refresh() {
    // Read before the branch, so that a pass during a drag watches the project list as well.
    const std::vector<Project> projects = context_.model.projects.get();
    if (mirror_.dragging()) {
        // The table stays as it is during a drag; reading the statuses, the selection and the clock only keeps
        // this pass watching them, so the pass after the drag sees every change.
        mirror_.refresh(projects);
        for (const Project& project : projects)
            statusText(project);
        context_.model.selectedProjectID.get();
        context_.model.clock.get();
        return;
    }
    switch (mirror_.refresh(projects)) {
    case SidebarListMirror::Refresh::updateInPlace:
        // Table and mirror hold the same projects in the same order here, so one row number serves
        // both.
        for (int row = 0; row < int(mirror_.rows().size()); ++row)
            if (auto* view = rowView(row))
                configureRow(*list_->item(row), *view, mirror_.rows()[std::size_t(row)]);
        break;
    case SidebarListMirror::Refresh::reload:
        reload();
        break;
    case SidebarListMirror::Refresh::leaveAlone:
        break;
    }
    // Has to follow the row changes: a reload drops the selection, and the row to select is looked
    // up in the mirror's new rows.
    syncSelection();
    // Ticks once a second while a job waits, which keeps the rows' percentages current.
    context_.model.clock.get();
}

// Clearing the list loses its selection, so each caller runs syncSelection afterwards.
void SidebarViewController::reload() {
    // A plain flag, not a counter: guarded stretches mustn't nest, as the inner one would clear it
    // for the outer.
    syncing_ = true;
    list_->clear();
    // Every row first, then their views: a row added while the list holds views lays out all of them again, so
    // adding both together took time by the square of the apps.
    for (std::size_t row = 0; row < mirror_.rows().size(); ++row) {
        auto* item = new QListWidgetItem(list_);
        // ItemIsDropEnabled is left out, since a drop lands on a boundary between rows and not on
        // an item.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        item->setSizeHint(QSize(0, SidebarRowView::height));
    }
    for (int row = 0; row < list_->count(); ++row) {
        const Project& project = mirror_.rows()[std::size_t(row)];
        auto* view = new SidebarRowView;
        configureRow(*list_->item(row), *view, project);
        // The list takes ownership of the view and deletes it with its item.
        list_->setItemWidget(list_->item(row), view);
    }
    syncing_ = false;
}

// Carries the selection from model to table; selectionChanged does the reverse. When the mirror
// names no row, the table's selection stays as it is.
void SidebarViewController::syncSelection() {
    const auto selected = list_->selectionModel()->selectedRows();
    const int current = selected.isEmpty() ? -1 : selected.front().row();
    const auto row = mirror_.rowToSelect(context_.model.selectedProjectID.get(), current);
    if (!row)
        return;
    syncing_ = true;
    list_->setCurrentRow(*row, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void SidebarViewController::selectionChanged(int row) {
    if (syncing_)
        return;
    if (const auto id = mirror_.selectionFromTable(row, context_.model.selectedProjectID.get()))
        context_.model.selectedProjectID = *id;
}

void SidebarViewController::dragBegan() {
    mirror_.beginDrag();
}

// Hands over the model's projects as they are now, to catch up on changes held back during the
// drag. The selection is synced with or without a reload.
void SidebarViewController::dragEnded() {
    if (mirror_.endDrag(context_.model.projects.get()))
        reload();
    syncSelection();
}

// Checks both the origin and the carried text, and works for null data: the cast and draggedText
// then both come out empty.
bool SidebarViewController::canDrop(const QMimeData* data, int row) const {
    const auto* ours = dynamic_cast<const SidebarDragData*>(data);
    return mirror_.canDrop(ours != nullptr && ours->source() == list_, draggedText(data), row);
}

bool SidebarViewController::drop(const QMimeData* data, int row) {
    // Asked again, because the drop position need not be the one last hovered over.
    if (!canDrop(data, row))
        return false;
    // The mirror takes the new order first; the table is then edited to match. `to` counts with
    // the row already taken out: in A, B, C, D, moving A to the boundary above D means from 0 and
    // to 2.
    const auto move = mirror_.acceptDrop(draggedText(data), row);
    if (!move)
        return false;
    syncing_ = true;
    // takeItem hands the item to the caller, hence the delete. The row's view goes with its item,
    // so a new one is built below.
    delete list_->takeItem(int(move->from));
    auto* item = new QListWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    item->setSizeHint(QSize(0, SidebarRowView::height));
    // The item must be in the list before setItemWidget, which finds its place through the item's
    // index.
    list_->insertItem(int(move->to), item);
    auto* view = new SidebarRowView;
    configureRow(*item, *view, mirror_.rows()[move->to]);
    list_->setItemWidget(item, view);
    syncing_ = false;
    // Told after mirror and table already agree on the new order. Taking out the row may have
    // changed the selection unnoticed under syncing_, so the sync after this puts it right.
    context_.model.moveProjects(move->id, move->dropRow);
    syncSelection();
    return true;
}

void SidebarViewController::showContextMenu(QPoint position) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    buildContextMenu(*menu, list_->indexAt(position).row());
    if (menu->isEmpty()) {
        // A menu that is never shown never closes, so WA_DeleteOnClose wouldn't free it.
        delete menu;
        return;
    }
    // popup returns at once, which is why the menu lives on the heap. The position is in viewport
    // coordinates, as indexAt expects too.
    menu->popup(list_->viewport()->mapToGlobal(position));
}

void SidebarViewController::buildContextMenu(QMenu& menu, int row) {
    menu.clear();
    menu.setObjectName(QStringLiteral("sidebarMenu"));
    menu.setToolTipsVisible(true);
    const auto project = mirror_.project(row);
    if (!project)
        return;
    const QString id = kit::qs(project->id.text());
    for (const SidebarMenuItem& entry : sidebarContextMenu(context_.model.settingsLock(project->id))) {
        if (entry.action == SidebarMenuItem::Action::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(kit::actionTitle(kit::qs(entry.title)));
        // The app travels with the item, so it acts on the app that was clicked even if the list changes meanwhile.
        action->setData(id);
        action->setEnabled(entry.enabled);
        if (entry.tooltip)
            action->setToolTip(kit::plainToolTip(kit::qs(*entry.tooltip)));
        // Copied, because `entry` refers to a list that is gone by the time the item is chosen.
        const auto kind = entry.action;
        connect(action, &QAction::triggered, this,
                [this, kind, action] { menuAction(kind, action->data().toString()); });
    }
}

// Looks the app up by id at the moment of the click. For Finder and Xcode, an app that has since
// left the model means nothing happens.
void SidebarViewController::menuAction(SidebarMenuItem::Action action, const QString& idText) {
    const auto id = Uuid::parse(idText.toStdString());
    if (!id)
        return;
    switch (action) {
    case SidebarMenuItem::Action::rename:
        context_.coordinator.rename(*id);
        break;
    case SidebarMenuItem::Action::showInFinder:
        if (const auto project = context_.model.project(*id))
            context_.workspace.reveal(project->containerURL());
        break;
    case SidebarMenuItem::Action::openInXcode:
        if (const auto project = context_.model.project(*id))
            context_.coordinator.openInXcode(project->containerURL(), std::nullopt);
        break;
    case SidebarMenuItem::Action::appSettings:
        context_.coordinator.showAppSettings(*id, AppSettingsTab::updates);
        break;
    // buildContextMenu connects no action for a separator; the case only completes the switch.
    case SidebarMenuItem::Action::separator:
        break;
    }
}

} // namespace qm

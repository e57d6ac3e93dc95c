#pragma once

#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Sidebar/SidebarListMirror.hpp"

#include "Platform/Observation/ObservationLoop.hpp"

#include <QListWidget>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QMenu;
class QPushButton;

namespace qm {

class SidebarRowView;
class SidebarViewController;

/// The table of apps inside the sidebar: it reorders rows by dragging them within itself (its own drags only),
/// shows where a drop would land, and keeps the right mouse button from changing the selection.
class SidebarList final : public QListWidget {
    Q_OBJECT

public:
    explicit SidebarList(SidebarViewController& owner, QWidget* parent = nullptr);

    /// The row boundary a drop at `position` (viewport coordinates) lands on; a drop onto a row counts as above it.
    int dropRow(QPoint position) const;
    /// The data a drag of the row carries, or none when the row can't be dragged.
    std::unique_ptr<QMimeData> dragData(int row) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool hover(QDropEvent* event);

    SidebarViewController* owner_;
    std::optional<int> indicatorRow_;
};

/// The sidebar: the connected apps in the model's order, each with its status, and "Add App" under them. It follows
/// the model's list and selection, turns a click into the model's selection, lets the user drag an app to a new
/// place (the model stores the order), and offers rename, Finder, Xcode and App Settings for the clicked app.
class SidebarViewController final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarViewController(ScreenContext context, QWidget* parent = nullptr);
    ~SidebarViewController() override;

    SidebarList* list() const { return list_; }
    QPushButton* addAppButton() const { return addApp_; }
    const SidebarListMirror& mirror() const { return mirror_; }
    /// The row view of a row, when the table has one.
    SidebarRowView* rowView(int row) const;

    /// Rebuilds `menu` for a clicked row; it stays empty below the last row (no menu opens then).
    void buildContextMenu(QMenu& menu, int row);

    /// The status of one app (Needs you, a percentage, Set up, Finish setup, Upload), or none.
    std::optional<std::string> statusText(const Project& project) const;
    void configureRow(QListWidgetItem& item, SidebarRowView& view, const Project& project) const;

    /// Told by the list when a drag of one of its rows starts and when it ends (dropped, refused or cancelled).
    void dragBegan();
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class SidebarList;

    void refresh();
    void reload();
    void syncSelection();
    void selectionChanged(int row);
    void showContextMenu(QPoint position);
    void menuAction(SidebarMenuItem::Action action, const QString& id);

    bool canDrop(const QMimeData* data, int row) const;
    bool drop(const QMimeData* data, int row);

    ScreenContext context_;
    SidebarListMirror mirror_;
    SidebarList* list_;
    QPushButton* addApp_;
    bool syncing_ = false;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm

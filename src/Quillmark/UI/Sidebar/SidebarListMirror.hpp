#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The sidebar's copy of the model's app list and the rules that keep the table in line with it: which rows to
/// reload, what to select, and how a row is dragged to a new place. The table reads only `rows()`; the model's
/// list and `rows()` are the same list when they hold the same ids in the same order.
class SidebarListMirror final {
public:
    /// The private drag type; its data is the dragged app's id as upper-case UUID text.
    static constexpr std::string_view dragType = "dev.quillmark.sidebar-app";

    const std::vector<Project>& rows() const { return rows_; }
    bool dragging() const { return dragging_; }
    bool reloadAfterDrag() const { return reloadAfterDrag_; }

    static bool sameList(const std::vector<Project>& a, const std::vector<Project>& b);

    /// What a pass over the model does to the table.
    enum class Refresh {
        leaveAlone,    ///< a drag is under way: the table and rows stay, a reload may become due
        updateInPlace, ///< same list: reconfigure the rows that have a view
        reload,        ///< another list: reload the whole table
    };
    /// Brings `rows()` in line with the model's list, except during a drag.
    Refresh refresh(const std::vector<Project>& modelProjects);

    /// The row to select for the model's selection: none when nothing is selected in the model, the app isn't
    /// listed, or its row is already the one selected.
    std::optional<int> rowToSelect(const std::optional<Uuid>& modelSelection, int selectedRow) const;
    /// The id to give the model when the table's selection changed: none for no row, a row past the list, or the
    /// app the model has selected already (the model keeps its selection when the table loses its own).
    std::optional<Uuid> selectionFromTable(int selectedRow, const std::optional<Uuid>& modelSelection) const;

    /// A row can be dragged when it is listed and the list has at least two apps.
    bool canDrag(int row) const;
    /// The text a drag of that row carries, or none when it can't be dragged.
    std::optional<std::string> dragText(int row) const;
    void beginDrag() { dragging_ = true; }
    /// Whether a hovering drag may drop at `proposedRow` (a drop onto a row counts as above it). Only this table's
    /// own drags of a listed app count, and not where the order would stay the same.
    bool canDrop(bool fromThisTable, const std::optional<std::string>& text, int proposedRow) const;

    struct Move {
        Uuid id;
        std::size_t from = 0;
        std::size_t to = 0;
        int dropRow = 0; ///< the row boundary handed to the model
    };
    /// Moves the dragged app in `rows()` to the row boundary and says how; none (nothing changed) for a drag of no
    /// listed app or a drop that would leave the order as it is.
    std::optional<Move> acceptDrop(const std::optional<std::string>& text, int dropRow);
    /// Ends a drag (also a refused or cancelled one); true when the table must reload, with `rows()` then set to the
    /// model's list.
    bool endDrag(const std::vector<Project>& modelProjects);

    /// The app of a clicked row, none below the last row.
    std::optional<Project> project(int row) const;

private:
    std::optional<std::size_t> indexOfDragged(const std::optional<std::string>& text) const;

    std::vector<Project> rows_;
    bool dragging_ = false;
    bool reloadAfterDrag_ = false;
};

/// One entry of an app's context menu.
struct SidebarMenuItem {
    enum class Action { rename, showInFinder, openInXcode, appSettings, separator };
    Action action = Action::separator;
    std::string title;
    bool enabled = true;
    std::optional<std::string> tooltip;
    bool operator==(const SidebarMenuItem&) const = default;
};
/// "Rename…" (disabled with the lock message as its tooltip while the app's settings are locked), "Show in Finder",
/// "Open in Xcode" and "App Settings…", with separators between the groups.
std::vector<SidebarMenuItem> sidebarContextMenu(const std::optional<std::string>& settingsLock);

} // namespace qm

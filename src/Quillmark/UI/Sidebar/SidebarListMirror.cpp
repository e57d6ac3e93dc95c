/*
 * Holds a copy of the model's list for a table and compares the two by id and order alone. Outside
 * a drag, refresh replaces the copy; during one it only notes that a reload is due, and endDrag
 * settles it. A drag goes through beginDrag, canDrop, acceptDrop and endDrag. acceptDrop reorders
 * the copy only, so the model must have taken the move before endDrag is given its list, or the
 * old order comes back.
 */
#include "Quillmark/UI/Sidebar/SidebarListMirror.hpp"

#include "Quillmark/Model/ProjectOrdering.hpp"

#include <algorithm>

namespace qm {

// With both ends given, std::equal also compares lengths, so [A, B] and [A, B, C] differ. A
// renamed project doesn't make another list.
bool SidebarListMirror::sameList(const std::vector<Project>& a, const std::vector<Project>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Project& x, const Project& y) { return x.id == y.id; });
}

SidebarListMirror::Refresh SidebarListMirror::refresh(const std::vector<Project>& modelProjects) {
    if (dragging_) {
        // Once set, the flag holds until the drag ends, even if the model's list comes back to
        // match the rows.
        if (!reloadAfterDrag_ && !sameList(modelProjects, rows_))
            reloadAfterDrag_ = true;
        return Refresh::leaveAlone;
    }
    // Has to be compared before the assignment, after which the lists would always match. The copy
    // is made even for the same list, since other fields of a project may have changed.
    const bool same = sameList(modelProjects, rows_);
    rows_ = modelProjects;
    return same ? Refresh::updateInPlace : Refresh::reload;
}

std::optional<int> SidebarListMirror::rowToSelect(const std::optional<Uuid>& modelSelection, int selectedRow) const {
    if (!modelSelection)
        return std::nullopt;
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](const Project& p) { return p.id == *modelSelection; });
    if (found == rows_.end())
        return std::nullopt;
    const int row = int(found - rows_.begin());
    if (row == selectedRow)
        return std::nullopt;
    return row;
}

std::optional<Uuid> SidebarListMirror::selectionFromTable(int selectedRow,
                                                          const std::optional<Uuid>& modelSelection) const {
    if (selectedRow < 0 || std::size_t(selectedRow) >= rows_.size())
        return std::nullopt;
    const Uuid& id = rows_[std::size_t(selectedRow)].id;
    // An empty optional equals no id, so a first selection does reach the model.
    if (modelSelection == id)
        return std::nullopt;
    return id;
}

bool SidebarListMirror::canDrag(int row) const {
    return rows_.size() >= 2 && row >= 0 && std::size_t(row) < rows_.size();
}

std::optional<std::string> SidebarListMirror::dragText(int row) const {
    if (!canDrag(row))
        return std::nullopt;
    return rows_[std::size_t(row)].id.text();
}

std::optional<std::size_t> SidebarListMirror::indexOfDragged(const std::optional<std::string>& text) const {
    if (!text)
        return std::nullopt;
    // The text is drag data: it may not be a UUID, or may name an app that has left the list since
    // the drag began.
    const auto id = Uuid::parse(*text);
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Project& p) { return p.id == *id; });
    if (found == rows_.end())
        return std::nullopt;
    return std::size_t(found - rows_.begin());
}

bool SidebarListMirror::canDrop(bool fromThisTable, const std::optional<std::string>& text, int proposedRow) const {
    if (!fromThisTable)
        return false;
    const auto index = indexOfDragged(text);
    if (!index)
        return false;
    const long long row = proposedRow;
    const auto i = static_cast<long long>(*index);
    // Boundaries i and i + 1 are the two edges of the dragged row itself. In A, B, C, dragging B
    // (1) to 1 or 2 changes nothing, while 0 and 3 move it.
    return row != i && row != i + 1;
}

std::optional<SidebarListMirror::Move> SidebarListMirror::acceptDrop(const std::optional<std::string>& text,
                                                                     int dropRow) {
    const auto index = indexOfDragged(text);
    if (!index)
        return std::nullopt;
    // A copy, because a reference into the rows would dangle once they are replaced below.
    const Uuid id = rows_[*index].id;
    auto moved = reorderedProjects(id, rows_, dropRow);
    if (!moved)
        return std::nullopt;
    rows_ = std::move(*moved);
    const auto to = std::find_if(rows_.begin(), rows_.end(), [&](const Project& p) { return p.id == id; });
    // The drop row counts boundaries before the move, the new index counts rows after it. Dragging
    // A to boundary 2 in A, B, C gives B, A, C, so the index is 1.
    return Move{id, *index, std::size_t(to - rows_.begin()), dropRow};
}

bool SidebarListMirror::endDrag(const std::vector<Project>& modelProjects) {
    dragging_ = false;
    // After a drop the model has taken over, the lists match and the table can stay as it is.
    if (!reloadAfterDrag_ && sameList(modelProjects, rows_))
        return false;
    reloadAfterDrag_ = false;
    rows_ = modelProjects;
    return true;
}

std::optional<Project> SidebarListMirror::project(int row) const {
    if (row < 0 || std::size_t(row) >= rows_.size())
        return std::nullopt;
    return rows_[std::size_t(row)];
}

std::vector<SidebarMenuItem> sidebarContextMenu(const std::optional<std::string>& settingsLock) {
    using Action = SidebarMenuItem::Action;
    // Only the presence of a lock counts for Rename: even an empty message disables it.
    return {
        {Action::rename, "Rename\u2026", !settingsLock.has_value(), settingsLock},
        {Action::separator, {}, true, std::nullopt},
        {Action::showInFinder, "Show in Finder", true, std::nullopt},
        {Action::openInXcode, "Open in Xcode", true, std::nullopt},
        {Action::separator, {}, true, std::nullopt},
        {Action::appSettings, "App Settings\u2026", true, std::nullopt},
    };
}

} // namespace qm

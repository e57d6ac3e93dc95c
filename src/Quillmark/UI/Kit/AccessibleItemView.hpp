#pragma once

class QAccessibleInterface;
class QWidget;

namespace qm::kit {

/// What assistive tools are told about a list or a table (`QListView`, `QTableView` and their widgets) and their
/// items, in place of Qt's own account: the same items, headers and child numbers (which Qt's views send their focus
/// and selection events by), but an item is focused only while its view has the keyboard and shows, where Qt's
/// current item stays focused wherever the keyboard is; a hidden view's items are hidden; and choosing an item makes
/// it the current one too, as a click does, so the view's screen follows. None for any other widget.
QAccessibleInterface* accessibleItemView(QWidget& widget);

} // namespace qm::kit

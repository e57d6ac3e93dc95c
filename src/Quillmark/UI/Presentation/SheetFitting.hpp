#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QSize>

#include <optional>

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace qm::kit {

/// The size a sheet's window takes to fit content whose fitting size is `fitting`, never more than `room` (the
/// screen's free area less the window's frame) when one is given: none when the fitting size is empty in either
/// direction or the result is already the window's size.
std::optional<QSize> fittedSheetSize(QSize fitting, QSize current, std::optional<QSize> room = std::nullopt);

/// Where a sheet of `size` goes over its window's area `window` (screen coordinates): centred on it, but never
/// above its top, so a sheet taller than the window hangs from the window's top edge; and, when the screen's free
/// area is given, moved up as far as needed (never above that area's top) so its bottom edge stays on the screen.
QPoint sheetPosition(QRect window, QSize size, std::optional<QRect> screen = std::nullopt);

/// Where a sheet and its window go so that the sheet lies inside the window's content area.
struct SheetRoom {
    QRect window;         ///< the window's area (without its frame), grown where the sheet needed it
    QSize sheet;          ///< the sheet's size (without its frame): what it wants, capped at the content area
    QPoint sheetPosition; ///< its frame's corner: centred on the content area, never above its top
    friend bool operator==(const SheetRoom&, const SheetRoom&) = default;
};

/// The room a sheet that wants `sheet` (its frame `sheetFrame` around it) gets on a window whose area is `window`
/// (its frame `windowFrame` around it, a menu bar of `menuBar` at its top) on a screen whose free area is `free`:
/// the window grows as far as the screen allows, moving back onto the screen where it grew past its edge; what
/// still doesn't fit is capped at the content area.
SheetRoom roomForSheet(QRect window, QMargins windowFrame, int menuBar, QSize sheet, QMargins sheetFrame, QRect free);

/// Sets `area` up to scroll `content` up and down only, frameless, the window's background showing through: the
/// part of a sheet or an alert that scrolls when it is capped.
void scrollDownOnly(QScrollArea& area, QWidget* content);

/// The scrolling part of a sheet whose content can be taller than the screen: it asks for the whole height its
/// content needs at its width, so a sheet with room shows everything without scrolling, but lets the sheet shrink
/// to a few lines and scrolls what doesn't fit. The sheet's buttons go below it, outside.
class SheetScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    explicit SheetScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitSheetWhenCut();
    bool fitting_ = false;
};

/// A column of `spacing` inside `margins` that scrolls in a `SheetScrollArea`, added to `into` with all the room it
/// has left: the part of a sheet above its buttons. Its widget is the column's parent widget.
QVBoxLayout* scrollingColumn(QBoxLayout& into, QMargins margins, int spacing);

} // namespace qm::kit

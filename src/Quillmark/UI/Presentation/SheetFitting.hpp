#pragma once

#include "Quillmark/UI/Presentation/SheetGeometry.hpp"

#include <QMargins>
#include <QScrollArea>
#include <QSize>

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace qm::kit {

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

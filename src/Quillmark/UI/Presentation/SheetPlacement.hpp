#pragma once

#include <QObject>
#include <QSize>

#include <optional>

class QDialog;
class QWidget;

namespace qm::kit {

/// Keeps every sheet (a window-modal dialog) inside the content area of the window it belongs to, below the
/// window's title bar and menu bar, as a sheet on the desktop the app comes from never leaves its window. A sheet
/// larger than that area first makes the window grow, as far as its screen allows; what still doesn't fit is
/// capped, and the sheet's scrolling part (`scrollingColumn`) scrolls above its buttons. When the sheet goes, a
/// window that grew for it takes back its size. A sheet of a sheet belongs to the window beneath both. Watches
/// every dialog of the application for as long as it lives.
class SheetPlacement final : public QObject {
    Q_OBJECT

public:
    explicit SheetPlacement(QObject* parent = nullptr);
    ~SheetPlacement() override;

    /// Places `sheet` by the rule now, at the size it `wanted` when it names one (a sheet whose content changed
    /// comes here through `fitSheetToContent`), else at the size it last wanted.
    static void hold(QDialog& sheet, std::optional<QSize> wanted = std::nullopt);

    /// The window a sheet belongs to: its parent's window, or for a sheet of a sheet the window beneath both.
    static QWidget& ownerOf(const QDialog& sheet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void release(QDialog& sheet);
};

/// Resizes the sheet that shows `view` to the view's fitting size, after the view changed what it shows, but never
/// taller than its screen: a sheet whose content is taller scrolls it in a `SheetScrollArea` and keeps its buttons
/// on screen. A sheet that shows is centred on its window again, so growing never pushes it past the window's
/// bottom. Does nothing for a view in no window or in a window that isn't a sheet (a window-modal dialog over
/// another window).
void fitSheetToContent(QWidget& view);

} // namespace qm::kit

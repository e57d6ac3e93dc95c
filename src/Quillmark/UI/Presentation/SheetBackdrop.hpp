#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QDialog;
class QWidget;

namespace qm::kit {

/// Dims a window while a sheet (a window-modal dialog) of its shows, when no window manager frames that window.
/// A desktop's window manager sets a sheet apart with its own frame and shadow; with none (a bare X server such as
/// Xvfb) a sheet is an unframed rectangle whose edges run into the content around it. The backdrop watches every
/// dialog of the application for as long as it lives.
class SheetBackdrop final : public QObject {
    Q_OBJECT

public:
    /// The object name of the dimming layer put over a window.
    static constexpr const char* layerName = "sheetBackdrop";

    /// Whether a window whose frame (with a window manager's decoration) is `frame` and whose own area is
    /// `geometry` stands without decoration.
    static bool isUnframed(QRect frame, QRect geometry) { return frame == geometry; }

    explicit SheetBackdrop(QObject* parent = nullptr);
    ~SheetBackdrop() override;

    /// The dimming layer over `window` when one is shown.
    static QWidget* shownLayer(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh(QWidget* window);
    void refreshLater(QPointer<QWidget> window);
};

} // namespace qm::kit

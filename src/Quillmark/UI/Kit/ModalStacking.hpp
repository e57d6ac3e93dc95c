#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace qm::kit {

/// Keeps a modal window (a sheet, an alert, a panel) in front of the window it blocks. A window manager such as twm
/// raises whatever window is clicked, so the main window could cover its own sheet and then take no input at all,
/// with nothing on screen to answer. When a window that a modal window blocks is activated, the modal window is
/// raised and activated again, as is a modal window once it shows. Watches the whole application for as long as it
/// lives.
class ModalStacking final : public QObject {
    Q_OBJECT

public:
    explicit ModalStacking(QObject* parent = nullptr);
    ~ModalStacking() override;

    /// The modal window that blocks `window` now, if any.
    static QWidget* blockerOf(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bringForwardLater(QPointer<QWidget> modal);
};

} // namespace qm::kit

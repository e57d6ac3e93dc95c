#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;
class QWindow;

namespace qm::kit {

/// Keeps a modal window (a sheet, an alert, a panel) in front of the window it blocks, with the keyboard. A window
/// manager such as twm raises whatever window is clicked, so the main window could cover its own sheet and then
/// take no input at all, with nothing on screen to answer. When a window that a modal window blocks is activated,
/// the modal window is raised and activated again. A modal window that shows while the application is active is
/// brought forward once the window manager has really put it on screen (its first exposure): asked any earlier,
/// the request races the window manager's own focus changes and is lost, and the keyboard stays with the blocked
/// window, where the sheet's keys don't reach it. One that shows while another program has the focus is not
/// brought forward. When a modal window with the keyboard goes, the window it blocked gets the keyboard back (for one
/// without a parent, the window that had the keyboard as it showed).
///
/// On X, a blocked window that gets the keyboard passes it on to its modal window: as its focus (the window manager
/// gave it, or a click) and with each key that reaches it (the X focus on the root, as twm leaves it, sends keys to
/// the window under the pointer, which may be the main window beside its sheet). Qt drops keys sent to a blocked
/// window before any event filter sees them, so the menu's keys lent to the sheet, such as Ctrl+Q, would do nothing.
/// Watches the whole application for as long as it lives.
class ModalStacking final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit ModalStacking(QObject* parent = nullptr);
    ~ModalStacking() override;

    /// The modal window that blocks `window` now, if any.
    static QWidget* blockerOf(const QWidget& window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowShown(QWidget& window);
    void windowExposed(const QWindow& window);
    void windowHidden(QWidget& window);
    void forget(const QWidget* window);
    /// How a window is brought forward: as any activation, or given back the keyboard a modal window took with it.
    enum class Return { activate, keyboardBack };
    void bringForwardLater(QPointer<QWidget> window, Return how = Return::activate);

    /// Modal windows shown while the application was active, until they are first exposed.
    std::vector<QPointer<QWidget>> awaitingExposure_;

    struct Opener {
        QPointer<QWidget> modal;
        QPointer<QWidget> window; ///< active as the modal window showed
    };
    /// Shown modal windows and the window that had the keyboard before them, which gets it back when one without a
    /// parent (an application-modal panel) goes.
    std::vector<Opener> openers_;
};

} // namespace qm::kit

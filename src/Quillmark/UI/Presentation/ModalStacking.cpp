#include "Quillmark/UI/Presentation/ModalStacking.hpp"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <iterator>

namespace qm::kit {

namespace {

bool applicationActive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

#if QT_CONFIG(xcb)
/// The X connection when the application runs on X; another platform may answer for X too (offscreen does) without
/// a connection of its own.
xcb_connection_t* xConnection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr)
        return nullptr;
    return x11->connection();
}
#endif

/// Gives `window` the X focus as of now. Qt asks for it with the time of the last event it saw, and the X server
/// ignores a request older than its last focus change (a window that unmapped, a focus the window manager or
/// another client set since), so Qt's own request can be dropped and leave no window with the keyboard.
void takeXFocus(QWidget& window) {
#if QT_CONFIG(xcb)
    if (xcb_connection_t* connection = xConnection()) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window.winId()),
                            XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
#else
    (void)window;
#endif
}

/// Gives `window` the keyboard after the window that had it has gone: unmapping the focused window hands the X
/// focus back to its parent or the root at once, after the key that closed it, which Qt's request would be older
/// than.
void takeKeyboardBack(QWidget& window) {
    window.activateWindow();
    takeXFocus(window);
}

#if QT_CONFIG(xcb)
/// The modal window that blocks the top-level window with the X id `id`, if it is one of ours.
QWidget* modalBlockingX(xcb_window_t id) {
    QWidget* window = QWidget::find(static_cast<WId>(id));
    return window != nullptr && window->isWindow() ? ModalStacking::blockerOf(*window) : nullptr;
}
#endif

/// Whether `widget` belongs to `window` through its parents, across windows: a sheet of a sheet of it too.
bool belongsTo(const QWidget& widget, const QWidget& window) {
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (parent == &window)
            return true;
    return false;
}

/// Whether the shown modal window `modal` blocks the top-level `window`: an application-modal one every window but
/// its own, a window-modal one the windows it belongs to.
bool blocks(const QWidget& modal, const QWidget& window) {
    if (&modal == &window || !modal.isWindow() || !modal.isModal() || !modal.isVisible() || belongsTo(window, modal))
        return false;
    return modal.windowModality() == Qt::ApplicationModal || belongsTo(modal, window);
}

/// Whether `window` has the keyboard, itself or through a popup of its own that holds it while it shows, as a
/// file name field's completions do: Return there can close the window before the popup has gone.
bool hadKeyboard(const QWidget& window) {
    if (QApplication::activeWindow() == &window)
        return true;
    const QWindow* focus = QGuiApplication::focusWindow();
    if (focus == nullptr)
        return false;
    if (window.windowHandle() == focus)
        return true;
    const QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr || popup->windowHandle() != focus)
        return false;
    // A completer's popup has no parent, only the field it completes as its focus proxy.
    const QWidget* owner = popup->parentWidget() != nullptr ? popup->parentWidget() : popup->focusProxy();
    return owner != nullptr && owner->window() == &window;
}

} // namespace

ModalStacking::ModalStacking(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        application->installNativeEventFilter(this);
    }
}

ModalStacking::~ModalStacking() {
    if (auto* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
        application->removeEventFilter(this);
    }
}

bool ModalStacking::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#if QT_CONFIG(xcb)
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        // Qt would drop the key: it goes to the modal window instead, which keeps the keyboard from now on.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (QWidget* modal = modalBlockingX(key->event)) {
            key->event = static_cast<xcb_window_t>(modal->winId());
            key->child = XCB_NONE;
            if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
                takeXFocus(*modal);
        }
        break;
    }
    case XCB_FOCUS_IN: {
        // Also the focus a window has only because the pointer rests on it while the X focus is on the root.
        auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
        if (QWidget* modal = modalBlockingX(focus->event)) {
            takeXFocus(*modal);
            bringForwardLater(modal);
        }
        break;
    }
    default:
        break;
    }
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}

QWidget* ModalStacking::blockerOf(const QWidget& window) {
    // Not only the modal window shown last: the Settings window's sheet doesn't free the main window from its own.
    std::vector<QWidget*> blocking;
    for (QWidget* modal : QApplication::topLevelWidgets())
        if (blocks(*modal, window))
            blocking.push_back(modal);
    if (blocking.empty())
        return nullptr;
    // The one in front is blocked by none of the others, as a sheet of a sheet isn't by its parent.
    std::vector<QWidget*> front;
    std::copy_if(blocking.begin(), blocking.end(), std::back_inserter(front), [&](const QWidget* modal) {
        return std::none_of(blocking.begin(), blocking.end(),
                            [&](const QWidget* other) { return blocks(*other, *modal); });
    });
    // Of two that block each other (two application-modal ones) or neither, the one shown last as far as Qt tells.
    const std::vector<QWidget*>& choice = front.empty() ? blocking : front;
    QWidget* last = QApplication::activeModalWidget();
    return std::find(choice.begin(), choice.end(), last) != choice.end() ? last : choice.front();
}

bool ModalStacking::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose:
        // Exposure reaches the widget's window handle, not the widget.
        if (watched->isWindowType())
            windowExposed(*static_cast<QWindow*>(watched));
        return false;
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::Hide:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    if (event->type() == QEvent::Show)
        windowShown(*window);
    else if (event->type() == QEvent::Hide)
        windowHidden(*window);
    else if (QWidget* modal = blockerOf(*window))
        bringForwardLater(modal);
    return false;
}

void ModalStacking::windowShown(QWidget& window) {
    if (window.isModal())
        if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != &window)
            openers_.push_back({&window, active});
    // Only a modal window opened while the user works in this application is brought forward.
    if (!window.isModal() || !applicationActive())
        return;
    const QWindow* handle = window.windowHandle();
    if (handle != nullptr && handle->isExposed()) {
        bringForwardLater(&window);
        return;
    }
    awaitingExposure_.emplace_back(&window);
}

void ModalStacking::windowExposed(const QWindow& window) {
    if (!window.isExposed())
        return;
    const auto it = std::find_if(awaitingExposure_.begin(), awaitingExposure_.end(),
                                 [&](const QPointer<QWidget>& w) { return w && w->windowHandle() == &window; });
    if (it == awaitingExposure_.end())
        return;
    const QPointer<QWidget> modal = *it;
    awaitingExposure_.erase(it);
    // The user may have gone to another program while the window manager mapped it.
    if (applicationActive())
        bringForwardLater(modal);
}

void ModalStacking::windowHidden(QWidget& window) {
    QPointer<QWidget> opener;
    if (const auto it =
            std::find_if(openers_.begin(), openers_.end(), [&](const Opener& o) { return o.modal == &window; });
        it != openers_.end())
        opener = it->window;
    forget(&window);
    // A window manager that hands the focus to whatever is under the pointer leaves the blocked window without the
    // keyboard when its sheet goes: the user's next key would reach nothing. Qt lets go of the active widget window
    // before the hide arrives; the focus window is still the one going, or a popup of its own.
    if (!window.isModal() || !hadKeyboard(window))
        return;
    if (window.parentWidget() != nullptr)
        bringForwardLater(window.parentWidget()->window(), Return::keyboardBack);
    else if (opener)
        bringForwardLater(opener, Return::keyboardBack);
}

void ModalStacking::forget(const QWidget* window) {
    // Deleted windows go too.
    awaitingExposure_.erase(std::remove_if(awaitingExposure_.begin(), awaitingExposure_.end(),
                                           [&](const QPointer<QWidget>& w) { return !w || w == window; }),
                            awaitingExposure_.end());
    openers_.erase(std::remove_if(openers_.begin(), openers_.end(),
                                  [&](const Opener& o) { return !o.modal || o.modal == window; }),
                   openers_.end());
}

void ModalStacking::bringForwardLater(QPointer<QWidget> window, Return how) {
    // After the event at hand has been handled: raising from inside an activation would be undone by the window
    // manager's own restacking of the clicked window.
    QMetaObject::invokeMethod(
        this,
        [window, how] {
            if (!window || !window->isVisible())
                return;
            // A sheet the closed window's answer opened meanwhile (a chosen project's connect sheet) takes the
            // keyboard as it comes forward; asking for it here first would leave it with none.
            if (how == Return::keyboardBack && blockerOf(*window) != nullptr)
                return;
            window->raise();
            if (how == Return::keyboardBack)
                takeKeyboardBack(*window);
            else
                window->activateWindow();
        },
        Qt::QueuedConnection);
}

} // namespace qm::kit

#include "Quillmark/UI/Kit/ModalStacking.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace qm::kit {

ModalStacking::ModalStacking(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

ModalStacking::~ModalStacking() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

QWidget* ModalStacking::blockerOf(const QWidget& window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == &window || modal->isAncestorOf(&window))
        return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal)
        return modal;
    // Window-modal: it blocks the window it belongs to, and that window's own parents.
    for (const QWidget* parent = modal->parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (parent->window() == &window)
            return modal;
    return nullptr;
}

bool ModalStacking::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type != QEvent::WindowActivate && type != QEvent::Show) || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    if (type == QEvent::Show) {
        // A modal window that shows while its window has the focus gets no activation of that window to answer,
        // and a window manager may map it below: it comes to the front once it is up.
        if (window->isModal())
            bringForwardLater(window);
        return false;
    }
    if (QWidget* modal = blockerOf(*window))
        bringForwardLater(modal);
    return false;
}

void ModalStacking::bringForwardLater(QPointer<QWidget> modal) {
    // After the activation has been handled: raising from inside it would be undone by the window manager's own
    // restacking of the clicked window.
    QMetaObject::invokeMethod(
        this,
        [modal] {
            if (!modal || !modal->isVisible())
                return;
            modal->raise();
            modal->activateWindow();
        },
        Qt::QueuedConnection);
}

} // namespace qm::kit

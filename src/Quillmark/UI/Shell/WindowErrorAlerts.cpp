/*
 * Copies an alert's two texts into a warning request and gives it to the dialog service with a
 * parent window chosen at that moment.
 */
#include "Quillmark/UI/Shell/WindowErrorAlerts.hpp"

#include <QApplication>

namespace qm {

QWidget* WindowErrorAlerts::parentWindow() const {
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible())
        return active;
    // The QPointer turns null when the window is destroyed.
    if (mainWindow_ && mainWindow_->isVisible())
        return mainWindow_.data();
    return nullptr;
}

void WindowErrorAlerts::present(const ErrorAlert& alert) {
    AlertRequest request;
    request.messageText = alert.messageText;
    request.informativeText = alert.informativeText;
    request.style = AlertStyle::warning;
    dialogs_->alert(request, parentWindow());
}

} // namespace qm

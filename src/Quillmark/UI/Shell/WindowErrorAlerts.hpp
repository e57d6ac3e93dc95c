#pragma once

#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/UI/Presentation/DialogService.hpp"

#include <QPointer>
#include <QWidget>

namespace qm {

/// The window side of the model's error alert: "Something went wrong" as a warning with the error's text, on the
/// window in front (the key window), else on the main window while it shows, else on its own, application-modal.
/// It returns at once in every case; the alert is never awaited.
class WindowErrorAlerts final : public ErrorAlertPresenter {
public:
    explicit WindowErrorAlerts(DialogService& dialogs) : dialogs_(&dialogs) {}

    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    void present(const ErrorAlert& alert) override;

    /// The window an alert goes on now, or none (application-modal).
    QWidget* parentWindow() const;

private:
    DialogService* dialogs_;
    QPointer<QWidget> mainWindow_;
};

} // namespace qm

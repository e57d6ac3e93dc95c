#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::restoreKeyBackup(const Project&, const std::optional<ReleaseJob>&, QWidget*) {
    notBuiltYet("Restoring an update key");
}

void Coordinator::showNotaryKeySheet() {
    if (model_->isNotaryKeyInUse()) {
        showAlert(AlertMessage("A release is working with the current key. Change it when the release finishes."),
                  AlertTitle("The notarization key can't change right now"), settingsWindowIfKey());
        return;
    }
    if (!sheets_.notaryKey) {
        notBuiltYet("The notarization key sheet");
        return;
    }
    // The sheet closes through this, also after it is gone (a check that outlives a cancelled sheet still ends).
    auto shown = std::make_shared<QPointer<QDialog>>();
    auto onClose = [shown] {
        if (QDialog* sheet = shown->data()) {
            sheet->hide();
            sheet->deleteLater();
        }
    };
    auto sheet = sheets_.notaryKey(context(), onClose);
    if (!sheet)
        return;
    *shown = sheet.get();
    QWidget* settings = settingsWindowIfKey();
    if (settings == nullptr) {
        presentSheet(std::move(sheet));
        return;
    }
    QDialog* onSettings = sheet.release();
    onSettings->setParent(settings, onSettings->windowFlags() | Qt::Dialog);
    onSettings->setAttribute(Qt::WA_DeleteOnClose);
    onSettings->setWindowModality(Qt::WindowModal);
    onSettings->open();
}

QWidget* Coordinator::settingsWindowIfKey() const {
    return settingsWindow_ && settingsWindow_->isVisible() && settingsWindow_->isActiveWindow() ? settingsWindow_.get()
                                                                                                : nullptr;
}

} // namespace qm

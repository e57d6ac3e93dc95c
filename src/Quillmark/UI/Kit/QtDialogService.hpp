#pragma once

#include "Quillmark/UI/Kit/DialogService.hpp"

#include <QFileDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace qm {

/// Alerts as QMessageBox and panels as Qt's own file dialog, opened with open() (window-modal on the given window)
/// or shown application-modal without one. Every label of an alert is plain text.
class QtDialogService final : public DialogService {
public:
    void alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) override;
    void openPanel(const OpenPanelRequest& request, QWidget* window,
                   std::function<void(std::optional<std::filesystem::path>)> onAnswer) override;
    void savePanel(const SavePanelRequest& request, QWidget* window,
                   std::function<void(std::optional<std::filesystem::path>)> onAnswer) override;

    /// The message box for a request, not yet shown (the alert's buttons are in the request's order, named
    /// "alertButton<index>"; the text field is "alertTextField", the check box "alertCheckBox").
    static QMessageBox* makeAlert(const AlertRequest& request, QWidget* window);
    /// The answer a finished message box made by makeAlert gives.
    static AlertAnswer answerOf(QMessageBox& box);
};

/// Qt's file dialog that chooses folders with the given extensions as files (Xcode's projects and workspaces are
/// folders): selecting one and accepting, or opening it, chooses it instead of entering it. Files whose extension
/// isn't allowed are not accepted.
class PackageFileDialog final : public QFileDialog {
    Q_OBJECT

public:
    PackageFileDialog(const OpenPanelRequest& request, QWidget* parent);

    /// The chosen file or package, once accepted.
    std::optional<std::filesystem::path> chosen() const { return chosen_; }
    /// Whether the folder is one chosen as a file.
    bool isPackage(const QString& path) const;

public slots:
    void accept() override;

private:
    bool isAllowedFile(const QString& path) const;
    void choose(const QString& path);

    std::vector<std::string> extensions_;
    std::vector<std::string> packageExtensions_;
    bool chooseFolders_ = false;
    std::optional<std::filesystem::path> chosen_;
};

} // namespace qm

#pragma once

#include "Quillmark/UI/Presentation/DialogService.hpp"
#include "Quillmark/UI/Presentation/PanelFolders.hpp"

#include <QAbstractFileIconProvider>
#include <QFileDialog>

class QPushButton;

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Alerts as the kit's AlertDialog and panels as Qt's own file dialog, opened with open() (window-modal on the given
/// window) or shown application-modal without one. A panel shows its message above its files (a window manager may
/// cut or hide a long title) and starts in the folder PanelFolders picks.
class QtDialogService final : public DialogService {
public:
    explicit QtDialogService(kit::PanelFolders folders = kit::PanelFolders()) : folders_(std::move(folders)) {}

    using DialogService::alert;

    void alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) override;
    void openPanel(const OpenPanelRequest& request, QWidget* window,
                   std::function<void(std::optional<std::filesystem::path>)> onAnswer) override;
    void savePanel(const SavePanelRequest& request, QWidget* window,
                   std::function<void(std::optional<std::filesystem::path>)> onAnswer) override;

    /// Where a panel of that kind would start now.
    std::filesystem::path startFolder(const std::optional<std::filesystem::path>& asked,
                                      const std::string& kind) const {
        return folders_.startFolder(asked, kind);
    }

private:
    kit::PanelFolders folders_;
};

/// Puts a panel's message above its files, in a wrapping label named "panelMessage".
void addPanelMessage(QFileDialog& dialog, const QString& message);

/// Qt's file dialog that chooses folders with the given extensions as files (Xcode's projects and workspaces are
/// folders): selecting one and accepting, or opening it, chooses it instead of entering it, and it is listed as one
/// item (a file's icon, its kind for a type) with the accept button keeping the panel's prompt while it is selected.
/// Files whose extension isn't allowed are not accepted.
class PackageFileDialog final : public QFileDialog {
    Q_OBJECT

public:
    PackageFileDialog(const OpenPanelRequest& request, QWidget* parent);

    /// The chosen file or package, once accepted.
    std::optional<std::filesystem::path> chosen() const { return chosen_; }
    /// Whether the folder is one chosen as a file.
    bool isPackage(const QString& path) const;
    /// The button that accepts (its title follows the selection).
    QPushButton* acceptButton() const;

public slots:
    void accept() override;

private:
    bool isAllowedFile(const QString& path) const;
    void choose(const QString& path);
    /// Puts the prompt back on the accept button when a package is selected (Qt's dialog says "Open" for a folder).
    void relabelLater();

    QString prompt_;
    std::unique_ptr<QAbstractFileIconProvider> icons_;
    std::vector<std::string> extensions_;
    std::vector<std::string> packageExtensions_;
    bool chooseFolders_ = false;
    std::optional<std::filesystem::path> chosen_;
};

} // namespace qm

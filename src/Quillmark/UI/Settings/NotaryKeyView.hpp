#pragma once

#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Settings/NotaryKeyState.hpp"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

namespace kit {
class Spinner;
}

class KeyDropZone;

/// The notary key sheet, "Set up Apple notarization": takes the App Store Connect API key (its .p8 file, dropped
/// or chosen, its Key ID and the account's Issuer ID) and hands it to the model, which checks it with Apple and
/// keeps it as the notarization profile. After a key taken from the Downloads folder is stored it offers to move
/// the file to the Trash. It never closes itself: it calls `onClose`, which the coordinator gives it. A check
/// that is working when the sheet is cancelled is given up: whatever Apple answers, it stores nothing.
class NotaryKeyView final : public QDialog {
    Q_OBJECT

public:
    /// `downloads` is the user's Downloads folder (none: no key file counts as downloaded).
    NotaryKeyView(ScreenContext context, std::function<void()> onClose,
                  std::optional<std::filesystem::path> downloads = standardDownloadsFolder(),
                  QWidget* parent = nullptr);
    ~NotaryKeyView() override;

    const NotaryKeyState& state() const { return state_; }
    /// Hands dropped files to the sheet as a drop on its zone does; false when none is a .p8 file.
    bool drop(const std::vector<std::filesystem::path>& files);
    KeyDropZone* dropZone() const { return zone_; }

    /// The user's Downloads folder as the desktop names it, when there is one.
    static std::optional<std::filesystem::path> standardDownloadsFolder();

public slots:
    void reject() override;

private:
    void render();
    void chooseKeyFile();
    /// Reads the chosen file in the background and shows whether it holds a key.
    void checkKeyFile();
    void addKey();
    /// After a successful check: the Trash question for a key in Downloads, then `onClose`.
    static void offerToTrashKey(DialogService& dialogs, const std::filesystem::path& keyFile,
                                const std::optional<std::filesystem::path>& downloads, std::function<void()> onClose);

    ScreenContext context_;
    std::function<void()> onClose_;
    std::optional<std::filesystem::path> downloads_;
    NotaryKeyState state_;
    KeyDropZone* zone_;
    QLineEdit* keyID_;
    QLineEdit* issuerID_;
    QLabel* error_;
    kit::Spinner* spinner_;
    QLabel* checking_;
    QPushButton* addKey_;
};

} // namespace qm

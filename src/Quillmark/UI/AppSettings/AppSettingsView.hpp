#pragma once

// Qt first: moc reads these headers, and it parses the standard library only after Qt has set it up.
#include <QDialog>
#include <QPointer>

#include "Hosting/FTPClient.hpp"
#include "Hosting/R2Host.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/CloudflareKeyClaim.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsRows.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qm {

namespace kit {
class AppIconView;
class CardView;
class ElidedLabel;
class SegmentedControl;
class Spinner;
} // namespace kit

class ChannelCodeBox;

/// "App Settings": one app's settings over five tabs (Updates, Build or Tracks, Signing, Upload, This Mac), edited
/// as drafts and stored together by Save after every check passed; removing a track, undoing a project change,
/// removing the app and backing up the update key act at once, after asking. 620 × 520 points, window-modal.
///
/// The frame follows the model (the app's record, its jobs and uploads, the identities found): the header, the
/// banner, the locked form and the bottom bar re-render when it changes. The drafts change only by the sheet's
/// own actions.
class AppSettingsView final : public QDialog {
    Q_OBJECT

public:
    /// The clients a connection check talks to. Empty functions use the environment's (makeR2Host, makeFTPClient);
    /// tests point them at servers of their own. A typed secret is passed when there is one; none means the stored.
    struct ConnectionClients {
        std::function<std::shared_ptr<const R2Host>(const R2UploadSettings&, const std::optional<std::string>&)> r2;
        std::function<std::shared_ptr<FTPClient>(const FTPUploadSettings&, const std::optional<std::string>&)> ftp;
    };

    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 520;

    AppSettingsView(ScreenContext context, Uuid projectID, AppSettingsTab tab, QWidget* parent = nullptr);
    ~AppSettingsView() override;

    const Uuid& projectID() const { return projectID_; }
    const AppSettingsDrafts& drafts() const { return drafts_; }
    /// Changes the drafts the way the sheet's controls do: a connection result whose inputs changed goes, and
    /// the sheet re-renders.
    void editDrafts(const std::function<void(AppSettingsDrafts&)>& edit);
    void setConnectionClients(ConnectionClients clients) { clients_ = std::move(clients); }
    const std::shared_ptr<CloudflareSetupSession>& guideSession() const { return guideSession_; }
    const std::shared_ptr<CloudflareKeyClaim>& hostingClaim() const { return hostingClaim_; }
    AddTrackView* addTrackSheet() const { return addTrackSheet_; }

    // The sheet.
    void selectTab(AppSettingsTab tab);
    void save();
    void cancel();
    void askToRemoveApp();
    void removeApp();
    /// Leaving: the guide's session ends and a key claim no save took over is discarded (at most once).
    void done(int result) override;

    // Updates and Upload.
    /// Opens the hosting guide over a fresh set-up session, ending the earlier one. `upload`: from the Upload tab,
    /// which keeps a released app at the address its copies check.
    void openCloudflareGuide(bool upload);
    void takeHostingResult(R2HostingResult result);
    void closeHostingGuide();
    void addCheckForUpdates();
    void checkConnection();

    // Build and tracks.
    void refreshChoices();
    void chooseXcode();
    void selectTrack(std::optional<Uuid> trackID);
    void openAddTrack();
    void trackAdded(const Track& track);
    void askToRemoveTrack();
    void removeTrack();

    // Signing.
    void backUpKey();
    void restoreKey();

    // This Mac.
    void showReleaseFolder();
    void chooseReleaseFolder();
    void askToUndo();
    void undoChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct RowWidgets {
        QWidget* label = nullptr;
        QWidget* field = nullptr;
        QLineEdit* edit = nullptr; ///< the row's text field, whose prompt follows the drafts
    };

    void load();
    void loadChoices(bool force);
    void clearFocusLater();
    void render();
    appsettings::RowFacts rowFacts(const Project& stored) const;
    std::filesystem::path defaultReleaseFolder() const;

    // Building, once.
    QWidget* makeHeader();
    QWidget* makeBottomBar();
    QWidget* makeUpdatesPage();
    QWidget* makeBuildPage();
    QWidget* makeSigningPage();
    QWidget* makeUploadPage();
    QWidget* makeThisMacPage();
    QWidget* makeTracksBlock();
    QGridLayout* makeForm(QWidget* page);
    void addRow(QGridLayout* form, appsettings::SettingsRow row, const QString& label, QWidget* field,
                QLineEdit* edit = nullptr);
    QLineEdit* boundField(const QString& name, const char* objectName, std::string AppSettingsDrafts::*draft);

    // Rendering, on every change.
    void renderUpdates(const Project& stored);
    void renderBuild(const Project& stored);
    void renderTracksBlock(const Project& stored);
    void renderSigning(const Project& stored);
    void renderUpload(const Project& stored);
    void renderThisMac(const Project& stored);
    void renderNotes(const std::vector<std::string>& notes);

    // Work the sheet starts; each reports back into the drafts while the sheet lives.
    void checkR2Connection();
    void checkFTPConnection();
    void finishConnectionCheck(ConnectionStatus status, UploadChoice checked);
    void saveFinished(const std::optional<std::string>& failure);
    void trackRemoved(const Track& track, const AppModel::TrackChange& change);
    void exportKeyBackup(const Uuid& projectID, std::filesystem::path file, std::string account);
    void leave();

    ScreenContext context_;
    Uuid projectID_;
    AppSettingsDrafts drafts_;
    ConnectionClients clients_;
    std::shared_ptr<CloudflareSetupSession> guideSession_;
    std::shared_ptr<CloudflareKeyClaim> hostingClaim_;
    QPointer<AddTrackView> addTrackSheet_;
    bool left_ = false;

    // The frame.
    QWidget* header_ = nullptr;
    kit::AppIconView* icon_ = nullptr;
    kit::ElidedLabel* title_ = nullptr;
    QWidget* tabBarRow_ = nullptr;
    kit::SegmentedControl* tabBar_ = nullptr;
    QWidget* bannerRow_ = nullptr;
    kit::CardView* bannerCard_ = nullptr;
    QLabel* bannerSymbol_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* tracksBlock_ = nullptr;
    QVBoxLayout* trackRows_ = nullptr;
    QButtonGroup* trackChoice_ = nullptr;
    kit::ElidingButton* removeTrackButton_ = nullptr;
    kit::CardView* formCard_ = nullptr;
    std::map<AppSettingsTab, QWidget*> pages_;
    std::map<appsettings::SettingsRow, RowWidgets> rows_;
    ChannelCodeBox* channelCode_ = nullptr;
    QWidget* notes_ = nullptr;
    QVBoxLayout* notesColumn_ = nullptr;
    std::vector<std::string> shownNotes_;
    QWidget* errorRow_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    kit::ElidingButton* removeAppButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    // Updates.
    QLineEdit* uploadFolderField_ = nullptr;
    QPushButton* updatesCloudflareButton_ = nullptr;
    QWidget* uploadFolderLocked_ = nullptr;
    kit::ElidedLabel* uploadFolderLockedText_ = nullptr;
    QLineEdit* feedField_ = nullptr;
    QWidget* feedLocked_ = nullptr;
    kit::ElidedLabel* feedLockedText_ = nullptr;
    QLineEdit* downloadPrefixField_ = nullptr;
    QCheckBox* markdownSwitch_ = nullptr;
    QPushButton* addCheckButton_ = nullptr;

    // Build.
    QComboBox* schemePicker_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    kit::Spinner* refreshSpinner_ = nullptr;
    QComboBox* configurationPicker_ = nullptr;
    kit::SegmentedControl* formatPicker_ = nullptr;
    QLabel* xcodeName_ = nullptr;
    QPushButton* xcodeDefaultButton_ = nullptr;
    QLineEdit* trackNameField_ = nullptr;
    QComboBox* trackSchemePicker_ = nullptr;
    QComboBox* trackConfigurationPicker_ = nullptr;
    kit::SegmentedControl* trackFormatPicker_ = nullptr;
    QLabel* goesToText_ = nullptr;
    std::string renderedTrackRows_;

    // Signing.
    QComboBox* signingModePicker_ = nullptr;
    QComboBox* certificatePicker_ = nullptr;
    QLabel* teamText_ = nullptr;
    QLabel* updateKeyText_ = nullptr;
    QWidget* publicKeyRow_ = nullptr;
    kit::ElidedLabel* publicKeyText_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    QLabel* noPublicKey_ = nullptr;
    QLabel* backupText_ = nullptr;
    QPushButton* backUpButton_ = nullptr;
    QPushButton* restoreButton_ = nullptr;

    // Upload.
    kit::SegmentedControl* uploadPicker_ = nullptr;
    kit::SegmentedControl* securityPicker_ = nullptr;
    QLabel* setUpCaption_ = nullptr;
    QCheckBox* automaticSwitch_ = nullptr;
    QPushButton* checkButton_ = nullptr;
    QLabel* connectionText_ = nullptr;

    // This Mac.
    kit::ElidedLabel* releaseFolderText_ = nullptr;
    QPushButton* releaseFolderDefaultButton_ = nullptr;
    QLabel* changeText_ = nullptr;
    QPushButton* undoButton_ = nullptr;

    std::unique_ptr<ObservationLoop> observation_;
    /// What the sheet reads or checks only to show it (the schemes, the host's connection): stopped when it goes.
    OwnedTask choicesLoad_;
    OwnedTask connectionCheck_;
};

} // namespace qm

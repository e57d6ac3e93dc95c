// The Signing tab: how builds are signed and with which certificate, the app's team and update key, and the key's
// backup (saved at once, outside Save) or its restore when the key is missing.
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/Model/KeyBackupFile.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsSave.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qm {

using appsettings::SettingsRow;

// Creates the tab's controls and wires them up; `renderSigning` fills in what they show. Handlers
// change the drafts through `editDrafts` instead of changing other controls, so the drafts stay
// the one source of what is drawn.
QWidget* AppSettingsView::makeSigningPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("signingPage"));
    auto* form = makeForm(page);

    signingModePicker_ = appsettings::popUp(QStringLiteral("Developer ID"), "signingMode");
    // `renderSigning` passes the same two options again. Keep both lists alike, and keep the value
    // strings in step with the comparison in the handler below, which takes anything but
    // "localIdentity" as Xcode-managed.
    appsettings::setPickerOptions(
        *signingModePicker_,
        {{"Certificate in your Keychain", "localIdentity", true}, {"Managed by Xcode", "xcodeManaged", true}},
        "xcodeManaged");
    // `activated` fires only when the user picks an entry, not when code changes the selection, so
    // rendering can't set off another edit.
    connect(signingModePicker_, &QComboBox::activated, this, [this](int index) {
        const bool local = appsettings::pickerValue(*signingModePicker_, index) == "localIdentity";
        editDrafts([local](AppSettingsDrafts& d) {
            d.signingMode = local ? SigningMode::localIdentity : SigningMode::xcodeManaged;
        });
    });
    // The holder takes up the row's width and its stretch takes the spare room, which leaves the
    // picker at its own size on the leading side.
    auto* modeHolder = new QWidget;
    auto* modeLine = new QHBoxLayout(modeHolder);
    modeLine->setContentsMargins(0, 0, 0, 0);
    modeLine->addWidget(signingModePicker_);
    modeLine->addStretch(1);
    addRow(form, SettingsRow::developerID, QStringLiteral("Developer ID"), modeHolder);

    certificatePicker_ = appsettings::popUp(QStringLiteral("Certificate"), "certificate");
    // The "None found" entry has an empty value, so picking it stores an empty hash, which stands
    // for no certificate.
    connect(certificatePicker_, &QComboBox::activated, this, [this](int index) {
        const auto value = appsettings::pickerValue(*certificatePicker_, index);
        editDrafts([&](AppSettingsDrafts& d) { d.identitySHA1 = value; });
    });
    auto* certificateHolder = new QWidget;
    auto* certificateLine = new QHBoxLayout(certificateHolder);
    certificateLine->setContentsMargins(0, 0, 0, 0);
    certificateLine->addWidget(certificatePicker_);
    certificateLine->addStretch(1);
    addRow(form, SettingsRow::certificate, QStringLiteral("Certificate"), certificateHolder);

    teamText_ = appsettings::selectableValue("team");
    addRow(form, SettingsRow::team, QStringLiteral("Team"), teamText_);
    updateKeyText_ = appsettings::selectableValue("updateKey");
    addRow(form, SettingsRow::updateKey, QStringLiteral("Update key"), updateKeyText_);

    // One form row holds two alternatives, the key with its reveal button and a dash.
    // `renderSigning` shows exactly one of them, depending on whether the project has Sparkle
    // settings.
    auto* publicKey = new QWidget;
    auto* publicKeyLine = new QHBoxLayout(publicKey);
    publicKeyLine->setContentsMargins(0, 0, 0, 0);
    publicKeyLine->setSpacing(8);
    publicKeyRow_ = new QWidget;
    auto* keyLine = new QHBoxLayout(publicKeyRow_);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(8);
    // Cutting the middle keeps both ends of the key in view, which helps when comparing two keys
    // in a narrow sheet.
    publicKeyText_ = new kit::ElidedLabel(Qt::ElideMiddle);
    publicKeyText_->setObjectName(QStringLiteral("publicKey"));
    publicKeyText_->setFont(kit::monospacedFont(11.5));
    publicKeyText_->setForegroundRole(QPalette::PlaceholderText);
    publicKeyText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keyLine->addWidget(publicKeyText_, 1);
    revealButton_ = appsettings::symbolButton("eye", QStringLiteral("Show"), "revealKey");
    // Only flips the draft flag; the key text, icon and tooltip follow in `renderSigning`.
    connect(revealButton_, &QPushButton::clicked, this,
            [this] { editDrafts([](AppSettingsDrafts& d) { d.revealKey = !d.revealKey; }); });
    keyLine->addWidget(revealButton_);
    publicKeyLine->addWidget(publicKeyRow_, 1);
    noPublicKey_ = kit::secondaryLabel(QStringLiteral("—"), 13);
    noPublicKey_->setObjectName(QStringLiteral("noPublicKey"));
    publicKeyLine->addWidget(noPublicKey_, 1);
    addRow(form, SettingsRow::publicKey, QStringLiteral("Public key"), publicKey);

    // Both buttons are created here, but `renderSigning` shows just one at a time: restoring while
    // the key is missing, backing up otherwise.
    auto* backup = new QWidget;
    auto* backupLine = new QHBoxLayout(backup);
    backupLine->setContentsMargins(0, 0, 0, 0);
    backupText_ = kit::secondaryLabel(QString(), 13);
    backupText_->setObjectName(QStringLiteral("keyBackup"));
    backupText_->setWordWrap(false);
    backupLine->addWidget(backupText_);
    backUpButton_ = appsettings::plainButton(QStringLiteral("Back Up…"), "backUpKey");
    connect(backUpButton_, &QPushButton::clicked, this, &AppSettingsView::backUpKey);
    backupLine->addWidget(backUpButton_);
    restoreButton_ = appsettings::plainButton(QStringLiteral("Restore from Backup…"), "restoreKey");
    connect(restoreButton_, &QPushButton::clicked, this, &AppSettingsView::restoreKey);
    backupLine->addWidget(restoreButton_);
    backupLine->addStretch(1);
    addRow(form, SettingsRow::backup, QStringLiteral("Backup"), backup);
    return page;
}

// The two pickers and the reveal state come from the drafts. Team, update key and backup state
// come from the stored project, since this tab offers no field to edit them.
void AppSettingsView::renderSigning(const Project& stored) {
    auto& model = context_.model;
    appsettings::setPickerOptions(
        *signingModePicker_,
        {{"Certificate in your Keychain", "localIdentity", true}, {"Managed by Xcode", "xcodeManaged", true}},
        drafts_.signingMode == SigningMode::localIdentity ? "localIdentity" : "xcodeManaged");
    // Uses the same function as `prepareSave`, so the picker offers what a save would search. The
    // clock sets only the simulated certificate's expiry.
    const auto candidates = appsettings::signingCandidates(model.env.simulateApple, model.status.get().identities,
                                                           time::toTimestamp(context_.clock.now()));
    std::vector<appsettings::PickerOption> certificates;
    for (const auto& identity : candidates)
        certificates.push_back({identity.name, identity.sha1, true});
    // Without this entry the picker would be blank when no certificate is found.
    if (certificates.empty())
        certificates.push_back({"None found", "", true});
    // With no candidates the empty value selects "None found"; passing on an old hash from the
    // drafts would match no option and show nothing chosen.
    appsettings::setPickerOptions(*certificatePicker_, certificates, candidates.empty() ? "" : drafts_.identitySHA1);

    teamText_->setText(kit::qs(stored.teamID.value_or("From the project")));
    updateKeyText_->setText(kit::qs(stored.sparkle ? stored.sparkle->account : std::string("None")));
    publicKeyRow_->setVisible(stored.sparkle.has_value());
    noPublicKey_->setVisible(!stored.sparkle);
    // The guard is required because `stored.sparkle` is dereferenced inside. Without it the whole
    // key line is hidden, so its old text doesn't matter.
    if (stored.sparkle) {
        publicKeyText_->setFullText(kit::qs(appsettings::publicKeyText(*stored.sparkle, drafts_.revealKey)));
        // Tooltip, icon and accessible name tell what the next click does, not the present state:
        // a revealed key shows "eye.slash" and "Hide".
        const QString help = drafts_.revealKey ? QStringLiteral("Hide") : QStringLiteral("Show");
        revealButton_->setIcon(kit::symbolIcon(drafts_.revealKey ? "eye.slash" : "eye", kit::Tone::secondaryLabel));
        revealButton_->setToolTip(kit::plainToolTip(help));
        revealButton_->setAccessibleName(drafts_.revealKey ? QStringLiteral("Hide public key")
                                                           : QStringLiteral("Show public key"));
    }

    backupText_->setText(kit::qs(appsettings::keyBackupText(stored.keyBackup)));
    // Orange singles out a backup that is still pending; the other states use the ordinary
    // secondary tone.
    kit::setTextTone(*backupText_, stored.keyBackup.kind == KeyBackupState::Case::pending ? kit::Tone::orange
                                                                                          : kit::Tone::secondaryLabel);
    // The problem is copied out of the map, so nothing refers into the shared data once `read` has
    // returned. No entry for this project gives an empty result.
    const auto problem = model.attention.read([&](const auto& all) -> std::optional<Problem> {
        const auto found = all.find(projectID_);
        return found == all.end() ? std::nullopt : std::optional(found->second);
    });
    // A missing key can't be backed up, only brought back, so the restore button takes the other's
    // place. For any other problem, or none, Back Up stays, though disabled when the project has
    // no Sparkle settings.
    const bool keyMissing = problem && problem->kind == Problem::Kind::keyMissing;
    restoreButton_->setVisible(keyMissing);
    backUpButton_->setVisible(!keyMissing);
    backUpButton_->setEnabled(stored.sparkle.has_value());
}

// Asks for a file and passes it to `exportKeyBackup`. The project is looked up afresh in the
// model, and nothing happens if it is gone or has no Sparkle settings.
void AppSettingsView::backUpKey() {
    const auto project = context_.model.project(projectID_);
    if (!project || !project->sparkle)
        return;
    SavePanelRequest request;
    request.message = keyBackupPanelMessage(project->name);
    request.proposedName = keyBackupFileName(project->name);
    request.kind = "keyBackup";
    request.extension = "txt";
    // The sheet may be closed while the panel is open, hence the `QPointer` check. The ID and
    // account are copied, so the callback doesn't depend on the local `project`. If no file is
    // chosen, nothing is written.
    context_.dialogs.savePanel(request, this,
                               [view = QPointer(this), id = project->id,
                                account = project->sparkle->account](std::optional<std::filesystem::path> file) {
                                   if (view && file)
                                       view->exportKeyBackup(id, *file, account);
                               });
}

// Writes the backup in a task and reports a failure in the sheet. `account` serves only to name
// the key in that message.
void AppSettingsView::exportKeyBackup(const Uuid& projectID, std::filesystem::path file, std::string account) {
    // The coroutine lambda captures nothing and takes its data as parameters, which are kept in
    // the coroutine's frame. Captures would live in the lambda object, which is gone once this
    // function returns, while the task may still be suspended.
    auto task = [](QPointer<AppSettingsView> view, AppModel& model, Uuid projectID, std::filesystem::path file,
                   std::string account) -> Task<void> {
        std::optional<std::string> failure;
        try {
            co_await model.saveKeyBackup(projectID, std::move(file));
        } catch (const CancellationError&) {
            // Caught ahead of the general handler and passed on, so that a cancelled task doesn't
            // show up as a failed backup.
            throw;
        } catch (const std::exception& error) {
            failure = "The backup couldn't be saved: " + userFacingMessage(error) + " (" + account + ")";
        }
        // The view is checked after the await because the sheet may have closed meanwhile; the
        // message is then dropped. The draft error is set directly, so `render` has to be called
        // to show it.
        if (view && failure) {
            view->drafts_.error = failure;
            view->render();
        }
    };
    context_.model.startTask(task(QPointer(this), context_.model, projectID, std::move(file), std::move(account)));
}

// Passes the restore to the coordinator with this sheet as an argument. If the project no longer
// exists, the click does nothing.
void AppSettingsView::restoreKey() {
    if (const auto project = context_.model.project(projectID_))
        context_.coordinator.restoreKeyBackup(*project, std::nullopt, this);
}

} // namespace qm

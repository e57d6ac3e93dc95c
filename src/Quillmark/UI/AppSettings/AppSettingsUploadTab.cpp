// The Upload tab: by hand, to a Cloudflare R2 bucket or to an FTP or FTPS server, automatic uploads, and the
// connection check that tries the drafted settings against the host before anything is saved.
#include "Hosting/FTPConnectionCheck.hpp"
#include "Hosting/R2Destination.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm {

using appsettings::naturalSize;
using appsettings::SettingsRow;

namespace {

// An empty field means "nothing typed", not an empty password, so it becomes nullopt here. The
// text is otherwise kept as it is: a single blank counts as typed.
std::optional<std::string> typed(const std::string& secret) {
    if (secret.empty())
        return std::nullopt;
    return secret;
}

/// The typed R2 secret as it is checked and saved: without the blanks and line breaks a paste brings along.
std::optional<std::string> typedR2Secret(const std::string& secret) {
    // Trimming comes before the emptiness test, so a field holding only blanks or a line break
    // gives nullopt, just like an untouched one.
    return typed(text::trimmed(secret));
}

} // namespace

// Builds the rows for all three upload choices at once and leaves hiding the unfitting ones to
// render(). addRow() enters each row in rows_, and renderUpload() looks its text rows up there
// without a fallback, so a row dropped here must be dropped there too.
QWidget* AppSettingsView::makeUploadPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("uploadPage"));
    auto* form = makeForm(page);

    // The order of these titles is a contract: the change handler reads index 1 as Cloudflare and
    // 2 as FTP, and renderUpload() casts the UploadChoice to an int to pick the segment. The
    // enum's values and this list have to be changed together.
    uploadPicker_ =
        new kit::SegmentedControl({QStringLiteral("By Hand"), QStringLiteral("Cloudflare"), QStringLiteral("FTP")});
    uploadPicker_->setObjectName(QStringLiteral("uploadChoice"));
    uploadPicker_->setAccessibleName(QStringLiteral("Upload"));
    uploadPicker_->nameSegments();
    uploadPicker_->setOnChange([this](int index) {
        const auto choice = index == 1   ? UploadChoice::cloudflare
                            : index == 2 ? UploadChoice::ftp
                                         : UploadChoice::byHand;
        // The choice is captured by value and applied through editDrafts(), so a switch of host
        // also has an old connection result looked at again before the page is drawn.
        editDrafts([choice](AppSettingsDrafts& d) { appsettings::setUploadChoice(d, choice); });
    });
    addRow(form, SettingsRow::upload, QStringLiteral("Upload"), naturalSize(uploadPicker_));

    auto* account = boundField(QStringLiteral("Account ID"), "r2Account", &AppSettingsDrafts::r2Account);
    addRow(form, SettingsRow::accountID, QStringLiteral("Account ID"), account, account);
    auto* bucket = boundField(QStringLiteral("Bucket"), "r2Bucket", &AppSettingsDrafts::r2Bucket);
    addRow(form, SettingsRow::bucket, QStringLiteral("Bucket"), bucket, bucket);
    auto* keyID = boundField(QStringLiteral("Access Key ID"), "r2KeyID", &AppSettingsDrafts::r2KeyID);
    addRow(form, SettingsRow::accessKeyID, QStringLiteral("Access Key ID"), keyID, keyID);
    auto* secret = boundField(QStringLiteral("Secret"), "r2Secret", &AppSettingsDrafts::r2Secret);
    secret->setEchoMode(QLineEdit::Password);
    addRow(form, SettingsRow::secret, QStringLiteral("Secret"), secret, secret);

    // Button and caption share one field, which therefore has a layout of its own. render()
    // activates such inner layouts by hand, so that a newly wrapped caption gets its height.
    auto* setUp = new QWidget;
    auto* setUpColumn = new QVBoxLayout(setUp);
    setUpColumn->setContentsMargins(0, 0, 0, 0);
    setUpColumn->setSpacing(2);
    auto* cloudflare = appsettings::linkButton(QStringLiteral("Set Up on Cloudflare…"), "uploadCloudflare");
    connect(cloudflare, &QPushButton::clicked, this, [this] { openCloudflareGuide(true); });
    setUpColumn->addWidget(cloudflare, 0, Qt::AlignLeft);
    setUpCaption_ = kit::secondaryLabel(QString(), 10.5);
    setUpCaption_->setObjectName(QStringLiteral("setUpCaption"));
    setUpColumn->addWidget(setUpCaption_);
    addRow(form, SettingsRow::setUp, QStringLiteral("Set up"), setUp);

    auto* server = boundField(QStringLiteral("Server"), "ftpServer", &AppSettingsDrafts::ftpServer);
    addRow(form, SettingsRow::server, QStringLiteral("Server"), server, server);
    securityPicker_ = new kit::SegmentedControl({QStringLiteral("FTPS"), QStringLiteral("Plain FTP")});
    securityPicker_->setObjectName(QStringLiteral("ftpSecurity"));
    securityPicker_->setAccessibleName(QStringLiteral("Security"));
    securityPicker_->nameSegments();
    securityPicker_->setOnChange([this](int index) {
        // Index 1 is plain FTP and whatever else comes in means TLS, so an unexpected index falls
        // on the encrypted side. renderUpload() maps the setting back the same way.
        editDrafts([index](AppSettingsDrafts& d) {
            d.ftpSecurity = index == 1 ? FTPUploadSettings::Security::none : FTPUploadSettings::Security::tls;
        });
    });
    addRow(form, SettingsRow::security, QStringLiteral("Security"), naturalSize(securityPicker_));
    auto* user = boundField(QStringLiteral("User"), "ftpUser", &AppSettingsDrafts::ftpUser);
    addRow(form, SettingsRow::user, QStringLiteral("User"), user, user);
    auto* password = boundField(QStringLiteral("Password"), "ftpPassword", &AppSettingsDrafts::ftpPassword);
    password->setEchoMode(QLineEdit::Password);
    addRow(form, SettingsRow::password, QStringLiteral("Password"), password, password);
    auto* archive =
        boundField(QStringLiteral("Archive folder"), "ftpArchiveFolder", &AppSettingsDrafts::ftpArchiveFolder);
    addRow(form, SettingsRow::archiveFolder, QStringLiteral("Archive folder"), archive, archive);
    auto* latest = boundField(QStringLiteral("Latest folder"), "ftpLatestFolder", &AppSettingsDrafts::ftpLatestFolder);
    addRow(form, SettingsRow::latestFolder, QStringLiteral("Latest folder"), latest, latest);
    auto* feed = boundField(QStringLiteral("Feed folder"), "ftpFeedFolder", &AppSettingsDrafts::ftpFeedFolder);
    addRow(form, SettingsRow::feedFolder, QStringLiteral("Feed folder"), feed, feed);

    automaticSwitch_ =
        appsettings::switchBox(QStringLiteral("Upload automatically, then check it's live"), "automatic");
    // toggled() fires for changes made in code as well as for clicks, which is why renderUpload()
    // blocks the signals while it sets the box.
    connect(automaticSwitch_, &QCheckBox::toggled, this,
            [this](bool on) { editDrafts([on](AppSettingsDrafts& d) { d.uploadAutomatically = on; }); });
    addRow(form, SettingsRow::afterRelease, QStringLiteral("After a release"), automaticSwitch_);

    auto* connection = new QWidget;
    auto* connectionLine = new QHBoxLayout(connection);
    connectionLine->setContentsMargins(0, 0, 0, 0);
    connectionLine->setSpacing(10);
    checkButton_ = appsettings::plainButton(QStringLiteral("Check Connection"), "checkConnection");
    connect(checkButton_, &QPushButton::clicked, this, &AppSettingsView::checkConnection);
    // Left-aligned: without a result beside it the button would take the whole row.
    connectionLine->addWidget(checkButton_, 0, Qt::AlignTop | Qt::AlignLeft);
    connectionText_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    connectionText_->setObjectName(QStringLiteral("connectionStatus"));
    connectionText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connectionLine->addWidget(connectionText_, 1);
    addRow(form, SettingsRow::connection, QStringLiteral("Connection"), connection);
    return page;
}

// Copies the drafts into the widgets, never the other way round. It runs on each render() that
// finds a project, so also after each typed character, and must not set off the handlers that edit
// the drafts.
void AppSettingsView::renderUpload(const Project& stored) {
    uploadPicker_->setSelected(static_cast<int>(drafts_.uploadChoice));
    securityPicker_->setSelected(drafts_.ftpSecurity == FTPUploadSettings::Security::none ? 1 : 0);
    // Pairs each text row with the draft behind it. The pointers lead into drafts_, a member, so
    // they stay good for the length of the loop and no secret is copied.
    const std::pair<SettingsRow, const std::string*> fields[] = {
        {SettingsRow::accountID, &drafts_.r2Account},
        {SettingsRow::bucket, &drafts_.r2Bucket},
        {SettingsRow::accessKeyID, &drafts_.r2KeyID},
        {SettingsRow::secret, &drafts_.r2Secret},
        {SettingsRow::server, &drafts_.ftpServer},
        {SettingsRow::user, &drafts_.ftpUser},
        {SettingsRow::password, &drafts_.ftpPassword},
        {SettingsRow::archiveFolder, &drafts_.ftpArchiveFolder},
        {SettingsRow::latestFolder, &drafts_.ftpLatestFolder},
        {SettingsRow::feedFolder, &drafts_.ftpFeedFolder},
    };
    // at() throws for a row that was never added, and edit is followed unchecked, so each row
    // listed above needs its QLineEdit handed to addRow().
    for (const auto& [row, value] : fields)
        appsettings::setFieldText(*rows_.at(row).edit, *value);
    // The wording hangs on the stored project, not on the drafts: what is typed in the sheet
    // doesn't change it.
    setUpCaption_->setText(
        stored.pinned ? QStringLiteral("Signs in, finds the bucket that serves your address, or moves it there from "
                                       "another host, and fills these in.")
                      : QStringLiteral("Signs in, finds the bucket that serves your address or makes one, and fills "
                                       "these in."));
    {
        // Without the blocker, setChecked() would emit toggled(), the handler would call
        // editDrafts(), and that would start a second render() inside this one.
        const QSignalBlocker blocker(automaticSwitch_);
        automaticSwitch_->setChecked(drafts_.uploadAutomatically);
    }
    checkButton_->setText(drafts_.checkingConnection ? QStringLiteral("Checking…")
                                                     : QStringLiteral("Check Connection"));
    // Disabled while a check is under way, so a click can't start a second one whose result would
    // race the first.
    checkButton_->setEnabled(!drafts_.checkingConnection);
    const auto& status = drafts_.connectionStatus;
    connectionText_->setVisible(status.has_value());
    // With no status the text is emptied as well as hidden, so no earlier result lingers in the
    // label. The tone is left alone then, as nothing shows it.
    connectionText_->setText(kit::qs(status ? status->text : std::string()));
    if (status)
        kit::setTextTone(*connectionText_, status->good ? kit::Tone::green : kit::Tone::red);
}

// Sends the click to the check for the chosen host. The switch names each choice and has no
// default, so compilers that warn about unhandled enumerators point here when a new kind of host
// is added.
void AppSettingsView::checkConnection() {
    switch (drafts_.uploadChoice) {
    case UploadChoice::byHand:
        return;
    case UploadChoice::cloudflare:
        checkR2Connection();
        return;
    case UploadChoice::ftp:
        checkFTPConnection();
        return;
    }
}

// Plans the check from the drafts, then runs it in the background and reports through
// finishConnectionCheck(). Drafts that can't be checked end at once in a red status, and no host
// is made.
void AppSettingsView::checkR2Connection() {
    auto& model = context_.model;
    auto planned = appsettings::planR2Check(drafts_, model.env.simulateApple);
    if (const auto* refusal = std::get_if<UploadDraftError>(&planned)) {
        // The status keeps the inputs it was judged on, so that it can be told apart later from a
        // status for other settings.
        drafts_.connectionStatus = ConnectionStatus{refusal->message, false, appsettings::connectionInputs(drafts_)};
        render();
        return;
    }
    auto plan = std::get<appsettings::R2CheckPlan>(std::move(planned));
    // A typed secret is tried for this check only; an empty field means the one stored for the key.
    const auto secret = typedR2Secret(drafts_.r2Secret);
    // A maker supplied in clients_.r2 takes precedence; without one the host is built from the
    // model's environment.
    auto host = clients_.r2 ? clients_.r2(plan.settings, secret) : makeR2Host(model.env, plan.settings, secret);
    // Set and drawn before the task starts, so the button is already disabled when the check gets
    // going. finishConnectionCheck() clears it.
    drafts_.checkingConnection = true;
    render();
    // The lambda captures nothing on purpose: it is gone when this method returns, and a coroutine
    // reading captures after that would read freed memory. Parameters are kept in the coroutine's
    // own frame instead.
    auto task = [](QPointer<AppSettingsView> view, std::shared_ptr<const R2Host> host, appsettings::R2CheckPlan plan,
                   std::string vouchedFor) -> Task<void> {
        // Starts out as a failure without a text. Only a check that comes through sets good, so an
        // exception needs to supply nothing but its message.
        ConnectionStatus status{{}, false, vouchedFor};
        try {
            // Host and plan are copied into the work, so they outlive a sheet closed in the
            // meantime, and the plan is still whole for the result text below.
            auto check = [host, plan](std::stop_token stop) {
                return R2ConnectionCheck::run(*host, plan.settings, plan.folder, std::move(stop));
            };
            const auto found = co_await background(std::move(check));
            status.text = appsettings::r2ConnectedText(plan.settings.bucket, found.objectsInFolder, plan.folder);
            status.good = true;
        } catch (const CancellationError&) {
            // A cancelled check says nothing about the host, so it is passed on and not shown as a
            // failed connection.
            throw;
        } catch (const std::exception& error) {
            status.text = userFacingMessage(error);
        }
        // The QPointer is null once the sheet has been destroyed during the check; the result is
        // dropped then.
        if (view)
            view->finishConnectionCheck(std::move(status), UploadChoice::cloudflare);
    };
    // The inputs are noted here, before the check has a result, so later typing can't slip into
    // what the result vouches for.
    connectionCheck_ =
        model.startTask(task(QPointer(this), std::move(host), std::move(plan), appsettings::connectionInputs(drafts_)));
}

// Goes the same way as checkR2Connection(), with one difference in planning: it is given a lookup
// that tells whether a password is already stored for a login.
void AppSettingsView::checkFTPConnection() {
    auto& model = context_.model;
    auto planned = appsettings::planFTPCheck(
        drafts_, [store = model.env.ftpPasswords](const std::string& login) { return store->exists(login); });
    if (const auto* refusal = std::get_if<UploadDraftError>(&planned)) {
        drafts_.connectionStatus = ConnectionStatus{refusal->message, false, appsettings::connectionInputs(drafts_)};
        render();
        return;
    }
    auto settings = std::get<FTPUploadSettings>(std::move(planned));
    // Unlike the R2 secret, the password isn't trimmed: "pw " is tried with its blank at the end.
    const auto password = typed(drafts_.ftpPassword);
    auto client = clients_.ftp ? clients_.ftp(settings, password) : makeFTPClient(model.env, settings, password);
    drafts_.checkingConnection = true;
    render();
    auto task = [](QPointer<AppSettingsView> view, std::shared_ptr<FTPClient> client, FTPUploadSettings settings,
                   std::string vouchedFor) -> Task<void> {
        ConnectionStatus status{{}, false, vouchedFor};
        try {
            // Client and settings are held by value, so the check can finish on its own even when
            // the sheet is gone.
            auto check = [client, settings](std::stop_token stop) {
                return FTPConnectionCheck::run(*client, settings, std::move(stop));
            };
            const auto found = co_await background(std::move(check));
            status.text = found.summary(settings.serverDisplayName());
            status.good = true;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            status.text = userFacingMessage(error);
        }
        if (view)
            view->finishConnectionCheck(std::move(status), UploadChoice::ftp);
    };
    connectionCheck_ = model.startTask(
        task(QPointer(this), std::move(client), std::move(settings), appsettings::connectionInputs(drafts_)));
}

// Takes the result of either check, back in the view. Say a Cloudflare check runs and the user
// switches to FTP: checked is cloudflare, the choice is ftp, so the status stays as it was, yet
// the button becomes usable again.
void AppSettingsView::finishConnectionCheck(ConnectionStatus status, UploadChoice checked) {
    drafts_.checkingConnection = false;
    // A result never speaks for a host that is no longer chosen.
    if (drafts_.uploadChoice == checked)
        drafts_.connectionStatus = std::move(status);
    // Inputs changed while the check ran: its "Connected" speaks for settings that are no longer there.
    appsettings::dropStaleConnection(drafts_);
    // Comes last, so that neither a result for another host nor a stale one is ever drawn.
    render();
}

} // namespace qm

// The Updates tab: where the app's updates are published, the Markdown switch, the updater file, and the
// hand-over to the Cloudflare hosting guide and back (which the Upload tab uses too).
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

using appsettings::SettingsRow;

namespace {

/// A value that can't change any more: the text (shortened in its middle) and the "Locked" badge beside it.
QWidget* lockedValue(const char* objectName, kit::ElidedLabel** text) {
    // The object name marks the row and, with "Text" added, its label: "feedLocked" gives
    // "feedLockedText". The label is handed back through the second argument so that renderUpdates
    // can set its text. The row has no parent until the caller adds it to a layout.
    auto* row = new QWidget;
    row->setObjectName(QString::fromLatin1(objectName));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    *text = new kit::ElidedLabel(Qt::ElideMiddle);
    (*text)->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Text"));
    (*text)->setForegroundRole(QPalette::PlaceholderText);
    (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(*text, 1);
    line->addWidget(appsettings::lockedBadge(), 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The upload folder and feed rows each get both an editable field and a locked value.
// renderUpdates shows one of the two, so a row can switch over without being rebuilt.
QWidget* AppSettingsView::makeUpdatesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("updatesPage"));
    auto* form = makeForm(page);

    auto* folder = new QWidget;
    auto* folderLine = new QHBoxLayout(folder);
    folderLine->setContentsMargins(0, 0, 0, 0);
    uploadFolderField_ = boundField(QStringLiteral("Upload folder"), "uploadFolder", &AppSettingsDrafts::uploadFolder);
    folderLine->addWidget(uploadFolderField_, 1);
    updatesCloudflareButton_ = appsettings::linkButton(QStringLiteral("Set Up on Cloudflare…"), "updatesCloudflare");
    // False means the guide is wanted for the address and not for the upload. openCloudflareGuide
    // then fixes the address only for a released app.
    connect(updatesCloudflareButton_, &QPushButton::clicked, this, [this] { openCloudflareGuide(false); });
    folderLine->addWidget(updatesCloudflareButton_);
    uploadFolderLocked_ = lockedValue("uploadFolderLocked", &uploadFolderLockedText_);
    folderLine->addWidget(uploadFolderLocked_, 1);
    addRow(form, SettingsRow::uploadFolder, QStringLiteral("Upload folder"), folder, uploadFolderField_);

    auto* feed = new QWidget;
    auto* feedLine = new QHBoxLayout(feed);
    feedLine->setContentsMargins(0, 0, 0, 0);
    feedField_ = boundField(QStringLiteral("Feed"), "feed", &AppSettingsDrafts::feedURL);
    feedLine->addWidget(feedField_, 1);
    feedLocked_ = lockedValue("feedLocked", &feedLockedText_);
    feedLine->addWidget(feedLocked_, 1);
    addRow(form, SettingsRow::feed, QStringLiteral("Feed"), feed, feedField_);

    downloadPrefixField_ =
        boundField(QStringLiteral("Download prefix"), "downloadPrefix", &AppSettingsDrafts::downloadPrefix);
    addRow(form, SettingsRow::downloadPrefix, QStringLiteral("Download prefix"), downloadPrefixField_,
           downloadPrefixField_);

    markdownSwitch_ = appsettings::switchBox(QStringLiteral("Format with Markdown"), "markdownNotes");
    // Qt also emits toggled when code changes the switch, which is why renderUpdates blocks its
    // signals.
    connect(markdownSwitch_, &QCheckBox::toggled, this,
            [this](bool on) { editDrafts([on](AppSettingsDrafts& d) { d.markdownNotes = on; }); });
    addRow(form, SettingsRow::releaseNotes, QStringLiteral("Release notes"), markdownSwitch_);

    auto* menu = new QWidget;
    auto* menuColumn = new QVBoxLayout(menu);
    menuColumn->setContentsMargins(0, 0, 0, 0);
    menuColumn->setSpacing(2);
    addCheckButton_ = appsettings::linkButton(QStringLiteral("Add Check for Updates…"), "addCheckForUpdates");
    connect(addCheckButton_, &QPushButton::clicked, this, &AppSettingsView::addCheckForUpdates);
    menuColumn->addWidget(addCheckButton_, 0, Qt::AlignLeft);
    menuColumn->addWidget(kit::captionLabel(QStringLiteral("Only for an app that doesn't start Sparkle yet.")));
    addRow(form, SettingsRow::updateMenu, QStringLiteral("Update menu"), menu);
    return page;
}

void AppSettingsView::renderUpdates(const Project& stored) {
    // A pinned project has its address settled: its upload folder and feed become locked text and
    // the Cloudflare button goes away. The download prefix stays editable in both states.
    const bool pinned = stored.pinned.has_value();
    uploadFolderField_->setVisible(!pinned);
    updatesCloudflareButton_->setVisible(!pinned);
    uploadFolderLocked_->setVisible(pinned);
    feedField_->setVisible(!pinned);
    feedLocked_->setVisible(pinned);
    // Hidden fields are filled as well, so field and locked text are both current whichever is
    // showing.
    appsettings::setFieldText(*uploadFolderField_, drafts_.uploadFolder);
    appsettings::setFieldText(*feedField_, drafts_.feedURL);
    appsettings::setFieldText(*downloadPrefixField_, drafts_.downloadPrefix);
    uploadFolderLockedText_->setFullText(kit::qs(drafts_.uploadFolder));
    feedLockedText_->setFullText(kit::qs(appsettings::lockedFeed(drafts_)));
    {
        // Without the blocker, a changed value would fire toggled and call editDrafts from inside
        // this render. The braces end the block right after the switch is set, so the user's own
        // clicks get through again.
        const QSignalBlocker blocker(markdownSwitch_);
        markdownSwitch_->setChecked(drafts_.markdownNotes);
    }
    // Whether Markdown is possible is judged by the stored project, while the check mark shows the
    // draft.
    markdownSwitch_->setEnabled(stored.supportsMarkdownNotes());
    addCheckButton_->setEnabled(!context_.model.settingsLock(projectID_));
}

// Opens the guide, or puts the reason it can't open in the drafts' error. Results come back later
// through takeHostingResult, and closing through closeHostingGuide. If the project is gone, the
// guide still opens, with a general name and no fixed address.
void AppSettingsView::openCloudflareGuide(bool upload) {
    auto& model = context_.model;
    const auto project = model.project(projectID_);
    std::optional<CloudflareAppAddress> fixed;
    // Copies of a released app read their updates where it was released: a guide that chose another address
    // would leave them behind, so it keeps the address, and an address Cloudflare can't serve stops it here.
    if (project && (upload || project->pinned)) {
        fixed = model.cloudflareAppAddress(*project);
        // Only a pinned project can be refused here. An upload request for an unpinned one goes on
        // even when no Cloudflare address was found, and the guide then gets no fixed address.
        if (auto refusal = appsettings::hostingGuideRefusal(*project, fixed.has_value())) {
            drafts_.error = std::move(refusal);
            render();
            return;
        }
    }
    // A session from an earlier opening is ended and let go before the new one is requested, so
    // the view holds one guide at a time.
    if (guideSession_)
        guideSession_->end();
    guideSession_.reset();
    HostingGuideRequest request;
    request.appName = project ? project->name : std::string("your app");
    request.folderNames = {request.appName, project ? project->bundleIdentifier : std::string()};
    request.fixed = std::move(fixed);
    // The guide may call back after the view is gone. The QPointer is null by then, and the result
    // is dropped.
    request.onUse = [view = QPointer(this)](R2HostingResult result) {
        if (view)
            view->takeHostingResult(std::move(result));
    };
    request.onClose = [view = QPointer(this)] {
        if (view)
            view->closeHostingGuide();
    };
    // Set before the guide is requested, so a close reported during that call still leaves the
    // flag false. It is also taken back below when no session comes back.
    drafts_.cloudflareGuide = true;
    guideSession_ = context_.coordinator.showHostingGuide(std::move(request), this);
    if (!guideSession_)
        drafts_.cloudflareGuide = false;
}

void AppSettingsView::takeHostingResult(R2HostingResult result) {
    // A newer result replaces the claim of an earlier one, which is discarded first. If the guide
    // delivers the same claim again, it must not be discarded, since it is still the one in use.
    if (hostingClaim_ && hostingClaim_ != result.claim)
        hostingClaim_->discard();
    hostingClaim_ = result.claim;
    // The results go into the drafts only, followed by a switch to the Upload tab, where the new
    // connection can be seen.
    drafts_.uploadFolder = result.folder;
    appsettings::useHostingResult(drafts_, result.upload, result.secret);
    drafts_.tab = AppSettingsTab::upload;
    drafts_.cloudflareGuide = false;
    render();
    // Once the Upload tab is laid out, its end (the connection line) comes into view.
    QTimer::singleShot(0, this,
                       [this] { scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum()); });
}

void AppSettingsView::closeHostingGuide() {
    // Only the flag changes. Values already taken from the guide stay in the drafts.
    drafts_.cloudflareGuide = false;
}

void AppSettingsView::addCheckForUpdates() {
    Coordinating& coordinator = context_.coordinator;
    const Uuid projectID = projectID_;
    coordinator.dismissSheet();
    // The updater step is posted to run after the sheet has been told to close. Its lambda holds
    // the coordinator and the project's ID instead of the view, so it doesn't need the view to
    // exist when it runs. The coordinator is held by reference and has to outlive the queued call.
    context_.mainQueue.post([&coordinator, projectID] { coordinator.addUpdaterFile(projectID); });
}

} // namespace qm

/*
 * Runs the settings sheet of one project, whose edits live in drafts_ and reach the model only
 * when they are saved. The constructor builds the widgets once, showing the sheet fills the drafts
 * from the project, and from then on a change goes into the drafts or the model first and render()
 * brings the widgets in line. Reinspecting, saving and removing run as tasks on the model; they
 * hold the sheet by QPointer, since it may be closed before they resume. leave() lets go of what
 * the sheet had open, once, whether it is closed or simply destroyed.
 */
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsSave.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/AppSettings/ChannelCodeBox.hpp"
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

using appsettings::SettingsRow;

namespace {

// The negative test has to come before the cast, which would turn -1 into a huge unsigned number.
// With n tabs, 0 to n-1 give a tab, while -1 and n give nullopt.
std::optional<AppSettingsTab> tabAt(int index) {
    const auto& all = appsettings::tabs();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size())
        return std::nullopt;
    return all[static_cast<std::size_t>(index)];
}

// The reverse of tabAt(). A tab missing from the list would give the list's size, one past the
// last segment, so each tab in use has to be listed in appsettings::tabs().
int indexOf(AppSettingsTab tab) {
    const auto& all = appsettings::tabs();
    return static_cast<int>(std::find(all.begin(), all.end(), tab) - all.begin());
}

} // namespace

// Only builds the widgets; the project's values arrive in showEvent(). All pages and rows exist
// from the start, and render() merely shows, hides and fills them.
AppSettingsView::AppSettingsView(ScreenContext context, Uuid projectID, AppSettingsTab tab, QWidget* parent)
    : QDialog(parent), context_(context), projectID_(projectID) {
    // Written straight into the drafts: selectTab() would render, and the widgets don't exist yet.
    drafts_.tab = tab;
    setObjectName(QStringLiteral("appSettings"));
    setWindowTitle(QStringLiteral("App Settings"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header_ = makeHeader();
    root->addWidget(header_);

    tabBarRow_ = new QWidget;
    auto* tabRow = new QHBoxLayout(tabBarRow_);
    tabRow->setContentsMargins(24, 0, 24, 0);
    QStringList titles;
    // Segments are added in the order of tabs(), so a segment's index is the tab's place in that
    // list. tabAt() and indexOf() both rely on it.
    for (const auto each : appsettings::tabs())
        titles << kit::qs(appsettings::tabTitle(each, drafts_));
    tabBar_ = new kit::SegmentedControl(titles);
    tabBar_->setObjectName(QStringLiteral("tabBar"));
    tabBar_->setAccessibleName(QStringLiteral("Section"));
    tabBar_->nameSegments();
    tabBar_->presentAsTabs();
    tabBar_->setOnChange([this](int index) {
        if (const auto chosen = tabAt(index))
            selectTab(*chosen);
    });
    tabRow->addStretch(1);
    tabRow->addWidget(tabBar_);
    tabRow->addStretch(1);
    root->addWidget(tabBarRow_);

    bannerRow_ = new QWidget;
    auto* bannerRow = new QHBoxLayout(bannerRow_);
    bannerRow->setContentsMargins(22, 12, 22, 0);
    auto* bannerContent = new QWidget;
    auto* bannerLine = new QHBoxLayout(bannerContent);
    bannerLine->setContentsMargins(0, 0, 0, 0);
    bannerLine->setSpacing(8);
    bannerSymbol_ = new QLabel;
    bannerSymbol_->setFixedSize(16, 16);
    bannerLine->addWidget(bannerSymbol_, 0, Qt::AlignTop);
    bannerText_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    bannerText_->setObjectName(QStringLiteral("bannerText"));
    bannerLine->addWidget(bannerText_, 1);
    bannerCard_ = new kit::CardView(bannerContent, QMargins(10, 10, 10, 10));
    bannerCard_->setObjectName(QStringLiteral("banner"));
    bannerCard_->setCorner(10);
    bannerCard_->setStroke(std::nullopt);
    bannerRow->addWidget(bannerCard_);
    root->addWidget(bannerRow_);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tabContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    tracksBlock_ = makeTracksBlock();
    column->addWidget(tracksBlock_);
    auto* pagesHolder = new QWidget;
    auto* pages = new QVBoxLayout(pagesHolder);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    // Making the pages also fills rows_ by way of addRow(), so they all have to exist before the
    // first render().
    pages_[AppSettingsTab::updates] = makeUpdatesPage();
    pages_[AppSettingsTab::build] = makeBuildPage();
    pages_[AppSettingsTab::signing] = makeSigningPage();
    pages_[AppSettingsTab::upload] = makeUploadPage();
    pages_[AppSettingsTab::thisMac] = makeThisMacPage();
    // The pages lie one below the other in a single layout. Qt gives hidden widgets no room there,
    // and render() shows one page at a time, so their order here doesn't matter.
    for (const auto& [each, page] : pages_)
        pages->addWidget(page);
    formCard_ = new kit::CardView(pagesHolder, QMargins(22, 16, 22, 16));
    formCard_->setObjectName(QStringLiteral("form"));
    formCard_->setCorner(12);
    formCard_->setStroke(std::nullopt);
    formCard_->setFill(kit::Shade{kit::Tone::label, 0.05});
    column->addWidget(formCard_);
    channelCode_ = new ChannelCodeBox(context_.workspace, context_.scheduler);
    column->addWidget(channelCode_);
    notes_ = new QWidget;
    notesColumn_ = new QVBoxLayout(notes_);
    notesColumn_->setContentsMargins(6, 0, 6, 0);
    notesColumn_->setSpacing(6);
    column->addWidget(notes_);
    // Takes up the spare height when a tab has little to show, so the blocks stay at the top and
    // aren't spread out.
    column->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds
    scroll_->setObjectName(QStringLiteral("scroll"));
    // Lets the content follow the width of the scroll area. With the horizontal bar off, long
    // captions have to wrap, as there is no scrolling sideways to reach them.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content);
    // The only part with a stretch: it gets the height that is left, while the header, the tabs,
    // the error and the bottom bar stay in view.
    root->addWidget(scroll_, 1);

    errorRow_ = new QWidget;
    auto* errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(24, 6, 24, 8);
    errorLabel_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    errorLabel_->setObjectName(QStringLiteral("error"));
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kit::setTextTone(*errorLabel_, kit::Tone::red);
    errorLine->addWidget(errorLabel_);
    root->addWidget(errorRow_);
    root->addWidget(appsettings::dividerLine());
    root->addWidget(makeBottomBar());

    // Made last, because its callback renders and render() touches nearly all the widgets built
    // above.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [view = QPointer(this)] {
        if (view)
            view->render();
    });
}

AppSettingsView::~AppSettingsView() {
    // Stopped before anything else. A QPointer is cleared only in the base class destructors, so
    // its check would still pass here, and a late callback would render a half-destroyed sheet.
    observation_.reset();
    // Does nothing if done() has already been through it; it counts for a sheet destroyed without
    // being closed.
    leave();
}

QWidget* AppSettingsView::makeHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 22, 24, 14);
    row->setSpacing(12);
    icon_ = new kit::AppIconView(40);
    row->addWidget(icon_);
    title_ = kit::oneLineLabel(QString(), 20, kit::Weight::bold);
    title_->setObjectName(QStringLiteral("title"));
    row->addWidget(title_, 1);
    return header;
}

// The buttons get their working state from render(). Clicks are connected to methods that ask for
// the lock, the job or a running save again, as a button shows only what the last render() knew.
QWidget* AppSettingsView::makeBottomBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(10);
    removeAppButton_ = new kit::ElidingButton;
    removeAppButton_->setObjectName(QStringLiteral("removeApp"));
    removeAppButton_->setFlat(true);
    kit::markKeyboardFocus(*removeAppButton_);
    // Buttons in a QDialog are auto-default unless told otherwise, and Return could then press
    // this one. Removing an app must take a deliberate click.
    removeAppButton_->setAutoDefault(false);
    removeAppButton_->setFont(kit::systemFont(13));
    removeAppButton_->setCursor(Qt::PointingHandCursor);
    connect(removeAppButton_, &QPushButton::clicked, this, &AppSettingsView::askToRemoveApp);
    row->addWidget(removeAppButton_);
    row->addStretch(1);
    cancelButton_ = appsettings::plainButton(QStringLiteral("Cancel"), "cancel");
    // At least 76 wide, and never narrower than its title: a long name in the bar beside it gives way instead.
    cancelButton_->setMinimumWidth(std::max(76, cancelButton_->sizeHint().width()));
    connect(cancelButton_, &QPushButton::clicked, this, &AppSettingsView::cancel);
    row->addWidget(cancelButton_);
    saveButton_ = appsettings::prominentButton(QStringLiteral("Save"), "save");
    connect(saveButton_, &QPushButton::clicked, this, &AppSettingsView::save);
    row->addWidget(saveButton_);
    return bar;
}

QGridLayout* AppSettingsView::makeForm(QWidget* page) {
    // A grid, not a form layout: as the drafts show and hide rows, a form layout keeps some rows at heights they
    // had before, and a wrapped caption is drawn over its button; a grid measures the rows it shows.
    auto* form = new QGridLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(12);
    // The field column takes all the spare width; the titles keep to what they need.
    form->setColumnStretch(1, 1);
    return form;
}

// Adds a title and its field as the next grid row and records both for render(). Rows without a
// text field leave edit null, and render() gives those no placeholder.
void AppSettingsView::addRow(QGridLayout* form, SettingsRow row, const QString& label, QWidget* field,
                             QLineEdit* edit) {
    // Each row adds exactly two items, so half the count is the next free row: 0 items give row 0,
    // 6 items give row 3. This holds only as long as nothing else is put into the grid.
    const int at = form->count() / 2;
    auto* title = appsettings::formLabel(label);
    // The title stands beside the field's first line: centred on a line as tall as a text field, or as the field
    // when it is shorter.
    QLineEdit sample;
    sample.setFont(kit::systemFont(13));
    // If the sample is 22 high, a field of 60 with a caption gives the title 22, level with the
    // field's first line, and a checkbox of 16 gives it 16.
    title->setMinimumHeight(std::min(sample.sizeHint().height(), field->sizeHint().height()));
    form->addWidget(title, at, 0, Qt::AlignRight | Qt::AlignTop);
    form->addWidget(field, at, 1);
    rows_[row] = RowWidgets{title, field, edit};
}

// Makes a text field that writes into the one draft string the member pointer names. It listens to
// textEdited, which Qt emits for the user's edits but not for setText(), so filling the field from
// the drafts doesn't come back as an edit.
QLineEdit* AppSettingsView::boundField(const QString& name, const char* objectName,
                                       std::string AppSettingsDrafts::*draft) {
    auto* field = appsettings::textField(name, objectName);
    connect(field, &QLineEdit::textEdited, this, [this, draft](const QString& text) {
        editDrafts([&](AppSettingsDrafts& d) { d.*draft = text.toStdString(); });
    });
    return field;
}

// The way for a widget's change to reach the drafts. The order counts: a stale connection result
// can be recognised only once the edit is in, and render() has to see it already dropped.
void AppSettingsView::editDrafts(const std::function<void(AppSettingsDrafts&)>& edit) {
    edit(drafts_);
    appsettings::dropStaleConnection(drafts_);
    render();
}

// Runs each time the sheet is shown, so the steps have to bear repeating: load() returns once the
// drafts are loaded, and loadChoices(false) does so once there are choices. The drafts are filled
// before the first drawing, and the slower choices follow.
void AppSettingsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    load();
    render();
    clearFocusLater();
    loadChoices(false);
}

void AppSettingsView::load() {
    // A second load would overwrite what the user has typed since the first. If the project isn't
    // found below, the drafts stay as they are and the next showing can try again.
    if (drafts_.loaded)
        return;
    const auto project = context_.model.project(projectID_);
    if (!project)
        return;
    const BackupManager backups(context_.model.env.store->backupsFolder(projectID_));
    appsettings::load(drafts_, *project, context_.model.status.get().identities, backups.undoable());
}

// Has the model inspect the project again and keeps the choices it finds. With force it does so
// although there are some already, but even then never beside a load still running.
void AppSettingsView::loadChoices(bool force) {
    const auto project = context_.model.project(projectID_);
    if (!project || (drafts_.choices && !force) || drafts_.loadingChoices)
        return;
    // Set before render() and before the task, so the page can reflect the wait and a second call
    // turns back at the check above.
    drafts_.loadingChoices = true;
    render();
    // What the coroutine needs comes in as parameters, since the lambda itself doesn't outlive
    // this call. The project is a copy, so changes in the model meanwhile don't touch it.
    auto task = [](QPointer<AppSettingsView> view, AppModel& model, Project project) -> Task<void> {
        auto choices = co_await model.reinspectProject(std::move(project));
        // The sheet may have been closed during this wait, so the view is tested before the result
        // is stored.
        if (!view)
            co_return;
        view->drafts_.choices = std::move(choices);
        view->drafts_.loadingChoices = false;
        view->render();
    };
    choicesLoad_ = context_.model.startTask(task(QPointer(this), context_.model, *project));
}

void AppSettingsView::clearFocusLater() {
    // A timer of zero runs once the current event has been dealt with, so it also undoes a focus
    // Qt hands out while showing the sheet. With the sheet as its context, it doesn't fire after
    // the sheet is gone.
    QTimer::singleShot(0, this, [this] {
        QWidget* focused = focusWidget();
        // A tab chosen with an arrow key keeps the focus on the tab bar, where the next arrow key goes on from.
        if (focused != nullptr && tabBar_->isAncestorOf(focused))
            return;
        if (focused != nullptr)
            focused->clearFocus();
        // The sheet itself takes the focus, so no field opens with a caret in it and keys still
        // arrive here.
        setFocus(Qt::OtherFocusReason);
    });
}

// Choosing the tab already shown does nothing, so a focus in one of its fields isn't taken away.
void AppSettingsView::selectTab(AppSettingsTab tab) {
    if (tab == drafts_.tab)
        return;
    drafts_.tab = tab;
    render();
    clearFocusLater();
}

// Gathers what the row rules need to know beyond the drafts. The two stored-secret facts are
// lookups, not answers: the stores are asked only if a rule calls them, and they hold the store,
// not the sheet.
appsettings::RowFacts AppSettingsView::rowFacts(const Project& stored) const {
    const auto& env = context_.model.env;
    appsettings::RowFacts facts;
    facts.stored = stored;
    facts.simulateApple = env.simulateApple;
    facts.simulatedCloudflare = env.simulatedCloudflareRoot.has_value();
    facts.simulatedFTP = env.simulatedFTPRoot.has_value();
    facts.r2SecretStored = [store = env.r2Secrets](const std::string& account) { return store->exists(account); };
    facts.ftpPasswordStored = [store = env.ftpPasswords](const std::string& account) { return store->exists(account); };
    return facts;
}

// Brings all the widgets in line with the drafts and the model, and can be called as often as
// wanted. Project, lock, job and upload are read once at the top, so that the banner, the form and
// the bottom bar agree with each other. If the project is gone, only the error and the bottom bar
// are left.
void AppSettingsView::render() {
    // A tab page rebuilt below is read, and reached by Tab, in its place; a focus that went with it moves on.
    const kit::Rebuilding rebuilding(*this);
    const auto project = context_.model.project(projectID_);
    const auto lock = context_.model.settingsLock(projectID_);
    const auto job = context_.model.latestActiveJob(projectID_);
    const bool uploading = context_.model.isUploading(projectID_);

    header_->setVisible(project.has_value());
    tabBarRow_->setVisible(project.has_value());
    scroll_->setVisible(project.has_value());
    if (project) {
        icon_->display(*project);
        title_->setFullText(kit::qs(appsettings::settingsTitle(project->name)));
        // The titles are made from the drafts, so they are set anew each time and not just once in
        // the constructor.
        for (const auto each : appsettings::tabs())
            tabBar_->setTitle(indexOf(each), kit::qs(appsettings::tabTitle(each, drafts_)));
        tabBar_->setSelected(indexOf(drafts_.tab));

        const auto banner = appsettings::banner(project->name, lock, job);
        bannerRow_->setVisible(banner.has_value());
        if (banner) {
            const QColor tint =
                banner->lock ? kit::systemOrange() : kit::color(kit::Tone::accent, bannerCard_->palette());
            bannerCard_->setFill(kit::Shade{banner->lock ? kit::Tone::orange : kit::Tone::accent, 0.12});
            bannerSymbol_->setPixmap(kit::symbolPixmap(banner->symbol, tint, 16, devicePixelRatioF()));
            bannerText_->setText(kit::qs(banner->text));
        }

        const auto facts = rowFacts(*project);
        for (const auto& [tab, page] : pages_)
            page->setVisible(tab == drafts_.tab);
        // Lists only the rows to be shown, with their prompts. A row of rows_ that isn't in it is
        // hidden, whichever page it is on.
        const auto rows = appsettings::fieldRows(drafts_, facts);
        for (auto& [row, widgets] : rows_) {
            const auto shown = std::find_if(rows.begin(), rows.end(), [row](const auto& r) { return r.row == row; });
            widgets.label->setVisible(shown != rows.end());
            widgets.field->setVisible(shown != rows.end());
            if (shown != rows.end() && widgets.edit != nullptr)
                widgets.edit->setPlaceholderText(kit::qs(shown->prompt));
        }
        // A lock closes the whole form in one go, as disabling a parent disables its children. The
        // tracks, the channel code and the notes lie outside this card and aren't covered by it.
        formCard_->setEnabled(!lock);
        // Hidden pages are filled too, so whichever page is shown next already has current values.
        renderUpdates(*project);
        renderBuild(*project);
        renderSigning(*project);
        renderUpload(*project);
        renderThisMac(*project);
        renderNotes(appsettings::sectionNotes(drafts_, facts));
        // A row shown while its page was hidden keeps an inner layout that Qt never laid out again: what changes
        // in it later (its caption wrapping) never reaches the form, and the row's texts run into each other.
        for (auto& [row, widgets] : rows_)
            if (widgets.field->layout() != nullptr && widgets.field->isVisibleTo(this))
                widgets.field->layout()->activate();
        // The content grows and shrinks with its rows and texts; the scroll area fits it again only when asked,
        // else its last rows are squeezed over each other.
        QApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
    } else {
        bannerRow_->setVisible(false);
    }

    errorRow_->setVisible(drafts_.error.has_value());
    // Emptied when there is no error, so that an old message doesn't stay behind in the hidden
    // label.
    errorLabel_->setText(kit::qs(drafts_.error.value_or("")));

    // Worked out without a project as well, by passing no name, so the bar keeps a definite state
    // after the app has gone.
    const auto bar = appsettings::bottomBar(project ? std::optional(project->name) : std::nullopt, job.has_value(),
                                            uploading, lock, drafts_.saving);
    removeAppButton_->setTitle(QStringLiteral("Remove "), kit::qs(bar.removeName), QStringLiteral("…"));
    removeAppButton_->setEnabled(bar.removeEnabled);
    removeAppButton_->setToolTip(kit::plainToolTip(kit::qs(bar.removeTooltip)));
    kit::setTextTone(*removeAppButton_, bar.removeEnabled ? kit::Tone::red : kit::Tone::secondaryLabel);
    saveButton_->setEnabled(bar.saveEnabled);
}

// Rebuilds the labels only when the texts differ from the ones shown. render() runs on each typed
// character, and new labels each time would cost layout work and any selection or focus in them.
void AppSettingsView::renderNotes(const std::vector<std::string>& notes) {
    notes_->setVisible(!notes.empty());
    if (notes == shownNotes_)
        return;
    shownNotes_ = notes;
    // takeAt() hands the layout item over to the caller, and deleting the item doesn't delete its
    // widget, so both are got rid of separately. deleteLater() leaves the label alive until
    // control is back in the event loop, in case one of its events is still being handled.
    while (auto* item = notesColumn_->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const auto& note : notes) {
        auto* label = kit::captionLabel(kit::qs(note));
        label->setObjectName(QStringLiteral("note"));
        notesColumn_->addWidget(label);
    }
}

// Checks the drafts, turns them into a request and hands that to the model in a task. The sheet
// closes only after the model has saved; a refusal or a failure keeps it open with the drafts
// untouched but for the error and the tab.
void AppSettingsView::save() {
    if (drafts_.saving)
        return; // Save is disabled while the model saves; Return must not start a second save either.
    // Asked again at the moment of saving, since Return can get here and the lock may be newer
    // than the last render().
    if (context_.model.settingsLock(projectID_))
        return;
    // The message of an earlier try mustn't stand beside the outcome of this one.
    drafts_.error.reset();
    auto& model = context_.model;
    appsettings::SaveFacts facts;
    facts.stored = model.project(projectID_);
    facts.simulateApple = model.env.simulateApple;
    facts.identities = model.status.get().identities;
    facts.now = time::toTimestamp(context_.clock.now());
    facts.r2SecretStored = [store = model.env.r2Secrets](const std::string& key) { return store->exists(key); };
    facts.ftpPasswordStored = [store = model.env.ftpPasswords](const std::string& login) {
        return store->exists(login);
    };
    auto prepared = appsettings::prepareSave(drafts_, facts);
    if (const auto* refusal = std::get_if<appsettings::SaveRefusal>(&prepared)) {
        drafts_.error = refusal->message;
        // The refused value is on the Upload tab, so that tab is brought up; otherwise the error
        // would speak of fields out of sight.
        if (refusal->showsUpload)
            drafts_.tab = AppSettingsTab::upload;
        render();
        return;
    }
    // Neither a refusal nor a request: there is nothing to hand to the model. Rendering still
    // takes the cleared error off the sheet.
    if (!std::holds_alternative<appsettings::SaveRequest>(prepared)) {
        render();
        return;
    }
    auto request = std::get<appsettings::SaveRequest>(std::move(prepared));
    // A typed secret is a secret from here on: no log line may show it, whatever happens to the save.
    if (request.r2Secret)
        Redactor::registerSecret(request.r2Secret->secret);
    if (request.ftpPassword)
        Redactor::registerSecret(request.ftpPassword->password);
    // The task gets its own share of the claim, so it can settle it after the sheet is gone. The
    // hold is taken before the task starts and matched by a release on cancellation and another at
    // the end.
    auto claim = hostingClaim_;
    if (claim)
        claim->hold();
    drafts_.saving = true;
    render();

    // Model and coordinator are passed in by themselves and not reached through the view, which
    // may be null by the time the save is done. Both are references and have to outlive the task.
    auto task = [](QPointer<AppSettingsView> view, AppModel& model, Coordinating& coordinator,
                   appsettings::SaveRequest request, std::shared_ptr<CloudflareKeyClaim> claim) -> Task<void> {
        std::optional<std::string> failure;
        try {
            co_await model.saveUploadSettings(request.edited, request.r2Secret, request.ftpPassword, request.base);
        } catch (const CancellationError&) {
            if (claim)
                claim->release();
            // A cancelled save is neither a success nor a failure to show, so only the claim is
            // released before it is passed on.
            throw;
        } catch (const std::exception& error) {
            failure = userFacingMessage(error);
        }
        if (!failure) {
            // The key the guide made stays exactly when the saved settings upload with it.
            if (claim)
                claim->finish(request.edited.r2 && request.edited.r2->keyID == claim->keyID());
            if (view) {
                // The saving state is cleared first, while the view is known to be there;
                // dismissing the sheet may end it.
                view->saveFinished(std::nullopt);
                coordinator.dismissSheet();
            }
        } else if (view) {
            view->saveFinished(failure);
        }
        if (claim)
            claim->release();
    };
    context_.model.startTask(
        task(QPointer(this), context_.model, context_.coordinator, std::move(request), std::move(claim)));
}

// Serves both outcomes: nullopt also clears the error, and a failure leaves its message with Save
// no longer held back by saving.
void AppSettingsView::saveFinished(const std::optional<std::string>& failure) {
    drafts_.saving = false;
    drafts_.error = failure;
    render();
}

void AppSettingsView::cancel() {
    context_.coordinator.dismissSheet();
}

// QDialog leads accept() and reject(), and with them Escape and the close button, through here.
// Leaving comes first, so the track sheet and the guide are closed before the dialog reports that
// it has finished.
void AppSettingsView::done(int result) {
    leave();
    QDialog::done(result);
}

void AppSettingsView::leave() {
    if (left_)
        return;
    // Set before the calls below, so that closing the track sheet or ending the guide can't bring
    // control back here for a second round.
    left_ = true;
    if (addTrackSheet_)
        addTrackSheet_->close();
    if (guideSession_)
        guideSession_->end();
    if (hostingClaim_)
        hostingClaim_->discard();
}

// Asks before removing and acts only in the answer's callback. The project may be gone already, in
// which case the question does without its name.
void AppSettingsView::askToRemoveApp() {
    const auto project = context_.model.project(projectID_);
    drafts_.confirmRemove = true;
    AlertRequest request;
    request.messageText = project ? text::sentence("Remove {} from Quillmark?", project->name)
                                  : std::string("Remove this app from Quillmark?");
    request.informativeText = std::string(appsettings::removeAppMessage);
    request.style = AlertStyle::warning;
    request.buttons = {AlertButton{"Remove", true, false}, AlertButton{"Cancel", false, true}};
    // The answer can come after the sheet has been closed, hence the QPointer and the test on it.
    context_.dialogs.alert(request, this, [view = QPointer(this)](AlertAnswer answer) {
        if (!view)
            return;
        view->drafts_.confirmRemove = false;
        // 0 is the place of Remove in request.buttons. If that list were reordered, this number
        // would have to change with it, or Cancel would remove the app.
        if (answer.button == 0u)
            view->removeApp();
    });
}

void AppSettingsView::removeApp() {
    const auto project = context_.model.project(projectID_);
    if (!project)
        return;
    // Checked after the question and not before it: a release or an upload can start while the
    // alert is open.
    if (auto refusal =
            appsettings::removalRefusal(project->name, context_.model.latestActiveJob(projectID_).has_value(),
                                        context_.model.isUploading(projectID_))) {
        drafts_.error = std::move(refusal);
        render();
        return;
    }
    auto task = [](QPointer<AppSettingsView> view, AppModel& model, Coordinating& coordinator,
                   Project project) -> Task<void> {
        // The project is the task's own copy, so its id and name can still be used below after the
        // model has dropped it.
        co_await model.removeProject(project);
        if (!view)
            co_return;
        // Success is read from the model: only a project it no longer knows closes the sheet.
        // Otherwise the reason is worked out afresh, with a general sentence for the case that
        // neither a job nor an upload explains it.
        if (!model.project(project.id)) {
            coordinator.dismissSheet();
            co_return;
        }
        // A release or an upload started before the model got to it: the app stays, and the sheet says why.
        view->drafts_.error = appsettings::removalRefusal(project.name, model.latestActiveJob(project.id).has_value(),
                                                          model.isUploading(project.id))
                                  .value_or(text::sentence("{} wasn't removed.", project.name));
        view->render();
    };
    context_.model.startTask(task(QPointer(this), context_.model, context_.coordinator, *project));
}

} // namespace qm

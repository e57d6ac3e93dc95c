/*
 * Walks the user through putting a release or a feed on its host, as a page of numbered step
 * cards. buildPage() lays out the cards, and two of their bodies are long-lived panels: one for
 * the check, one for the upload to the host. An observation loop rebuilds the page when the
 * project's host changes, then lets renderCheck() and renderHostUpload() refill the panels from
 * the model's state for checkKey(). Button clicks go the other way: they start tasks on the model
 * or leave for the home screen, and never edit the panels directly.
 */
#include "Quillmark/UI/Screens/UploadViewController.hpp"

#include "Quillmark/Model/UploadHost.hpp"
#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/DraggableFileView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "Quillmark/UI/Screens/ScreenLooks.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qm {

using screens::Tone;

// The two panel holders are created before buildPage(), because stepCard() puts them into the
// cards. They have no parent until then, which is how the code below tells whether the page used
// them.
UploadViewController::UploadViewController(const ScreenContext& context, const Uuid& projectID, Content content,
                                           QWidget* parent)
    : QWidget(parent), context_(context), projectID_(projectID), content_(std::move(content)) {
    setObjectName(content_.kind == Content::Kind::feed ? QStringLiteral("feedUploadScreen")
                                                       : QStringLiteral("uploadScreen"));
    auto* columnWidget = new QWidget;
    column_ = new QVBoxLayout(columnWidget);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(22);
    checkHolder_ = new QWidget;
    checkHolder_->setObjectName(QStringLiteral("checkPanel"));
    checkLayout_ = new QVBoxLayout(checkHolder_);
    checkLayout_->setContentsMargins(0, 0, 0, 0);
    checkLayout_->setSpacing(12);
    hostHolder_ = new QWidget;
    hostHolder_->setObjectName(QStringLiteral("hostPanel"));
    hostLayout_ = new QVBoxLayout(hostHolder_);
    hostLayout_->setContentsMargins(0, 0, 0, 0);
    hostLayout_->setSpacing(10);

    buildPage();
    // Panels the page didn't place stay with the screen, out of sight.
    for (QWidget* holder : {checkHolder_, hostHolder_})
        if (holder->parentWidget() == nullptr) {
            holder->setParent(this);
            holder->hide();
        }

    auto* page = new kit::PageView(columnWidget, false, 640, 34);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    // Return presses the button the screen waits on (the upload, else the check, else "Done") wherever the focus is
    // in the window, the sidebar included, while the screen is shown.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { pressWaitedOnButton(); });
    }

    // Started last, as its callback needs the layouts and the page. The order inside matters too:
    // a page rebuild clears the record of what was rendered, and the two render calls after it
    // then fill the panels in their new places.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] {
        // Panels rebuilt here are read, and reached by Tab, in their places.
        const kit::Rebuilding rebuilding(*this);
        rebuildForANewHost();
        renderCheck();
        renderHostUpload();
    });
}

// Compares the project's present host with the one the page was built for, so ordinary progress
// updates leave the page alone. When the project is gone the last page simply stays.
void UploadViewController::rebuildForANewHost() {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project || UploadHost::of(*project) == builtHost_)
        return;
    // The panels outlive the page: out of its cards before they go, then placed again by the new page.
    for (QWidget* holder : {checkHolder_, hostHolder_}) {
        holder->hide();
        holder->setParent(this);
    }
    screens::clearLayout(*column_);
    // Forgetting what was rendered makes both panels draw again even if the model's state is the
    // same. Otherwise renderCheck() would return early, and in the live state the new page's
    // "Upload Later" button would stay visible.
    renderedState_.reset();
    renderedHostUpload_.reset();
    buildPage();
    // The hide() above stays in force after a holder moves to a new parent, so a placed panel has
    // to be shown explicitly. One whose parent is still this screen was not placed, for example
    // the host panel when the new page has no step for it, and stays hidden.
    for (QWidget* holder : {checkHolder_, hostHolder_})
        holder->setVisible(holder->parentWidget() != this);
}

UploadViewController::~UploadViewController() = default;

// Adds to column_, which must be empty: it is new in the constructor and cleared in
// rebuildForANewHost(). Nothing is added when the project is missing or screens::uploadPage()
// gives no page.
void UploadViewController::buildPage() {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    // Recorded before the page is known to exist, so a project without a page does not set off a
    // rebuild on each pass of the loop.
    builtHost_ = UploadHost::of(*project);
    const FeedHistory history = context_.model.history(projectID_);
    const std::optional<Release> release =
        content_.kind == Content::Kind::release ? context_.model.release(content_.releaseID, projectID_) : std::nullopt;
    const std::optional<screens::UploadPage> page = screens::uploadPage(*project, history, content_, release);
    if (!page)
        return;

    auto* title = kit::makeLabel(kit::qs(page->title), 26, kit::Weight::bold);
    title->setObjectName(QStringLiteral("pageTitle"));
    column_->addWidget(title);

    auto* folder = new QHBoxLayout;
    folder->setSpacing(8);
    if (page->trackPill)
        folder->addWidget(screens::trackPill(kit::qs(*page->trackPill), 12, 8));
    auto* prefix = kit::secondaryLabel(kit::qs(page->folderPrefix), 14);
    // The prefix stays on one line while the address beside it takes the remaining width and
    // wraps.
    prefix->setWordWrap(false);
    prefix->setObjectName(QStringLiteral("folderPrefix"));
    auto* address = new QLabel(kit::qs(page->folderAddress));
    address->setObjectName(QStringLiteral("folderAddress"));
    // Plain text keeps Qt from reading characters of the address as markup.
    address->setTextFormat(Qt::PlainText);
    address->setFont(kit::monospacedFont(13, kit::Weight::medium));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setWordWrap(true);
    folder->addWidget(prefix);
    folder->addWidget(address, 1);
    column_->addLayout(folder);

    for (const screens::UploadStep& step : page->steps)
        column_->addWidget(stepCard(step));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* finder = kit::pushButton(QStringLiteral("Show in Finder"), kit::ControlSize::regular);
    finder->setObjectName(QStringLiteral("showInFinderButton"));
    connect(finder, &QPushButton::clicked, this, [this] { showInFinder(); });
    auto* links = kit::pushButton(QStringLiteral("Copy Links"), kit::ControlSize::regular);
    links->setObjectName(QStringLiteral("copyLinksButton"));
    connect(links, &QPushButton::clicked, this, [this] { copyLinks(); });
    auto* later = kit::linkButton(QStringLiteral("Upload Later"), kit::Tone::secondaryLabel, 13);
    later->setObjectName(QStringLiteral("laterButton"));
    // Needs `this->` because the local variable `later` hides the method of the same name.
    connect(later, &QPushButton::clicked, this, [this] { this->later(); });
    laterButton_ = later;
    buttons->addWidget(finder);
    buttons->addWidget(links);
    buttons->addWidget(kit::flexibleSpace());
    buttons->addWidget(later);
    column_->addLayout(buttons);
    // Runs after laterButton_ is set, because renderCheck() also decides whether that button is
    // visible.
    renderCheck();
}

// For the two panel bodies the card takes in the existing holder rather than making new content. A
// holder can sit in one place only, so a page should have at most one step of each panel kind.
QWidget* UploadViewController::stepCard(const screens::UploadStep& step) {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(kit::stepNumberBadge(step.number, true));
    auto* title = kit::makeLabel(kit::qs(step.title), 15, kit::Weight::bold);
    title->setObjectName(QStringLiteral("stepTitle"));
    header->addWidget(title, 1);
    stack->addLayout(header);
    switch (step.body) {
    case screens::UploadStep::Body::hostPanel:
        stack->addWidget(hostHolder_);
        break;
    case screens::UploadStep::Body::checkPanel:
        stack->addWidget(checkHolder_);
        break;
    case screens::UploadStep::Body::fileCards: {
        auto* files = new QHBoxLayout;
        files->setSpacing(12);
        for (const screens::UploadFileCard& file : step.files) {
            auto* card = new kit::DraggableFileView(file.path, std::nullopt, kit::qs(file.caption), context_.workspace);
            card->setObjectName(QStringLiteral("fileCard"));
            files->addWidget(card, 1);
        }
        stack->addLayout(files);
        break;
    }
    }
    if (step.caption) {
        auto* caption = kit::captionLabel(kit::qs(*step.caption));
        caption->setObjectName(QStringLiteral("stepCaption"));
        stack->addWidget(caption);
    }
    auto* card = new kit::CardView(content, QMargins(16, 16, 16, 16));
    // Numbered by step, so step 2 is named "stepCard2".
    card->setObjectName(QStringLiteral("stepCard%1").arg(step.number));
    card->setStroke(std::nullopt);
    return card;
}

// Rebuilds the check panel for the model's current state, but only when that state differs from
// the one last drawn. Skipping equal states keeps the existing buttons, and the keyboard focus on
// them, while other parts of the model change.
void UploadViewController::renderCheck() {
    const Uuid key = checkKey();
    // The state is copied out of the map, and a missing entry counts as idle. That is why done()
    // can bring the check button back just by erasing the entry.
    const UploadCheckState state = context_.model.uploadChecks.read([&](const std::map<Uuid, UploadCheckState>& all) {
        const auto found = all.find(key);
        return found == all.end() ? UploadCheckState::idle() : found->second;
    });
    if (renderedState_ && *renderedState_ == state)
        return;
    renderedState_ = state;
    ++checkBuilds_;
    // Once the upload is live there is nothing left to postpone. The pointer is null when
    // buildPage() stopped before making its buttons.
    if (laterButton_)
        laterButton_->setVisible(state.kind != UploadCheckState::Kind::live);
    screens::clearLayout(*checkLayout_);
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;

    switch (state.kind) {
    case UploadCheckState::Kind::idle: {
        auto* button =
            kit::pushButton(kit::qs(screens::checkButtonTitle(content_)), kit::ControlSize::extraLarge, true);
        button->setObjectName(QStringLiteral("checkButton"));
        connect(button, &QPushButton::clicked, this, [this] { check(); });
        // Kept for pressWaitedOnButton(). The check button and the "Done" button belong to
        // different states, so the panel never holds both.
        checkButton_ = button;
        checkLayout_->addWidget(button, 0, Qt::AlignLeft);
        break;
    }
    case UploadCheckState::Kind::checking: {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new kit::Spinner(16));
        auto* text =
            kit::secondaryLabel(QStringLiteral("Checking your host. This only reads, it changes nothing."), 13);
        text->setObjectName(QStringLiteral("checkingText"));
        row->addWidget(text, 1);
        checkLayout_->addLayout(row);
        break;
    }
    case UploadCheckState::Kind::live: {
        // Looked up anew instead of being kept from buildPage(), so the card describes the release
        // as the model has it now. A feed has no release to look up.
        const std::optional<Release> release = content_.kind == Content::Kind::release
                                                   ? context_.model.release(content_.releaseID, projectID_)
                                                   : std::nullopt;
        const screens::LiveCard live =
            screens::liveCard(project->name, context_.model.history(projectID_), content_, release);
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(screens::symbolLabel("checkmark.seal.fill", Tone::green, 28, QStringLiteral("Live")));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = kit::makeLabel(kit::qs(live.title), 17, kit::Weight::bold);
        title->setObjectName(QStringLiteral("liveTitle"));
        texts->addWidget(title);
        auto* detail = kit::secondaryLabel(kit::qs(live.detail), 12.5);
        detail->setObjectName(QStringLiteral("liveDetail"));
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        auto* done = kit::pushButton(QStringLiteral("Done"), kit::ControlSize::large, true);
        done->setObjectName(QStringLiteral("doneButton"));
        connect(done, &QPushButton::clicked, this, [this] { this->done(); });
        doneButton_ = done;
        row->addWidget(done);
        auto* card = new kit::CardView(content, QMargins(20, 18, 20, 18));
        card->setObjectName(QStringLiteral("liveCard"));
        card->setFill({kit::Tone::green, 0.12});
        checkLayout_->addWidget(card);
        break;
    }
    case UploadCheckState::Kind::problem: {
        const Problem problem = state.problem.value_or(Problem{});
        auto* card = new kit::ProblemCardView(problem, true);
        card->setObjectName(QStringLiteral("checkProblem"));
        // The callback belongs to the card, which clearLayout() detaches and deletes only later,
        // so it holds the screen weakly. The problem is captured by value because the local one
        // ends with this call.
        QPointer<UploadViewController> self(this);
        card->onAction = [self, problem](Problem::Action action) {
            if (self)
                self->handleProblemAction(action, problem, false);
        };
        checkLayout_->addWidget(card);
        break;
    }
    }
}

// Draws one row for each file of the panel and below them a foot: the upload button, a problem, a
// line of text or nothing. What goes into them is decided by screens::hostPanel(); this method
// only turns the result into widgets.
void UploadViewController::renderHostUpload() {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    const std::optional<UploadHost> host = UploadHost::of(*project);
    if (!host)
        return;
    const Uuid key = checkKey();
    const std::optional<HostUploadState> upload =
        context_.model.hostUploads.read([&](const std::map<Uuid, HostUploadState>& all) {
            const auto found = all.find(key);
            return found == all.end() ? std::nullopt : std::optional<HostUploadState>(found->second);
        });
    // A running check changes this panel as well, so it is read here and is part of the comparison
    // below.
    const bool checking = context_.model.uploadChecks.read([&](const std::map<Uuid, UploadCheckState>& all) {
        const auto found = all.find(key);
        return found != all.end() && found->second.kind == UploadCheckState::Kind::checking;
    });
    // The outer optional tells "never drawn" from "drawn without an upload". On the first pass,
    // with no upload and no check running, the pair is (none, false), yet the panel is still built
    // because nothing is recorded.
    if (renderedHostUpload_ && *renderedHostUpload_ == std::pair(upload, checking))
        return;
    renderedHostUpload_ = std::pair(upload, checking);
    ++hostBuilds_;
    screens::clearLayout(*hostLayout_);

    const std::optional<Release> release =
        content_.kind == Content::Kind::release ? context_.model.release(content_.releaseID, projectID_) : std::nullopt;
    const std::vector<std::string> expected =
        screens::expectedUploadFiles(content_, release, screens::uploadPageLocation(*project, content_, release));
    const screens::HostPanel panel = screens::hostPanel(upload, expected, host->placeName(), project->name, checking);
    using Kind = HostUploadState::FileStatus::Kind;
    for (const screens::HostFileRow& file : panel.rows) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(screens::symbolLabel(file.symbol, Tone::secondary, 14));
        auto* name = new kit::ElidedLabel(Qt::ElideMiddle, kit::qs(file.name));
        name->setFont(kit::systemFont(13, kit::Weight::medium));
        name->setObjectName(QStringLiteral("fileName"));
        row->addWidget(name, 1);
        auto* status = new QHBoxLayout;
        status->setSpacing(file.status.kind == Kind::uploading ? 8 : 5);
        if (file.status.kind == Kind::uploading) {
            auto* bar = new QProgressBar;
            bar->setRange(0, 100);
            // The range is 0 to 100, so a value of 42 fills 42 percent of the bar.
            bar->setValue(file.status.hundredths);
            bar->setTextVisible(false);
            bar->setFixedWidth(140);
            bar->setMaximumHeight(8);
            status->addWidget(bar);
        }
        if (file.doneBadge)
            status->addWidget(kit::statusBadge(true, 12));
        auto* caption = kit::captionLabel(kit::qs(file.caption));
        caption->setWordWrap(false);
        caption->setObjectName(QStringLiteral("fileStatus"));
        status->addWidget(caption);
        row->addLayout(status);
        auto* card = new kit::CardView(content, QMargins(12, 10, 12, 10));
        card->setObjectName(QStringLiteral("fileRow"));
        card->setStroke(std::nullopt);
        hostLayout_->addWidget(card);
    }

    switch (panel.foot) {
    case screens::HostPanel::Foot::uploadButton: {
        auto* button = kit::pushButton(kit::qs(panel.footText), kit::ControlSize::extraLarge, true);
        button->setObjectName(QStringLiteral("uploadButton"));
        connect(button, &QPushButton::clicked, this, [this] { uploadToHost(); });
        uploadButton_ = button;
        hostLayout_->addWidget(button, 0, Qt::AlignLeft);
        break;
    }
    case screens::HostPanel::Foot::problem: {
        const Problem problem = *panel.problem;
        auto* card = new kit::ProblemCardView(problem, true);
        card->setObjectName(QStringLiteral("uploadProblem"));
        QPointer<UploadViewController> self(this);
        // Differs from the check panel's callback in the last argument: true marks the action as
        // coming from the host panel, which makes "try again" mean another upload.
        card->onAction = [self, problem](Problem::Action action) {
            if (self)
                self->handleProblemAction(action, problem, true);
        };
        hostLayout_->addWidget(card);
        break;
    }
    case screens::HostPanel::Foot::checking: {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(kit::statusBadge(true, 13));
        auto* text = kit::secondaryLabel(kit::qs(panel.footText), 12.5);
        text->setObjectName(QStringLiteral("uploadedText"));
        row->addWidget(text, 1);
        hostLayout_->addLayout(row);
        break;
    }
    case screens::HostPanel::Foot::queued: {
        auto* text = kit::secondaryLabel(kit::qs(panel.footText), 12.5);
        text->setObjectName(QStringLiteral("queuedText"));
        hostLayout_->addWidget(text);
        break;
    }
    case screens::HostPanel::Foot::nothing:
        break;
    }
}

// Each panel handles only its own retry, and the rest goes to the coordinator. "Try again" from
// the host panel uploads again and "check again" from the check panel checks again, but "check
// again" from the host panel is passed on.
void UploadViewController::handleProblemAction(Problem::Action action, const Problem& problem, bool hostPanel) {
    if (hostPanel && action == Problem::Action::tryAgain) {
        uploadToHost();
        return;
    }
    if (!hostPanel && action == Problem::Action::checkAgain) {
        check();
        return;
    }
    context_.coordinator.perform(action, problem, projectID_, std::nullopt);
}

// Starts the check that suits the content. Without a staged feed, or when the model no longer has
// the release, nothing starts and the panel stays as it is.
void UploadViewController::check() {
    if (content_.kind == Content::Kind::feed) {
        if (content_.feed)
            context_.model.startTask(context_.model.verifyFeedUpload(projectID_, *content_.feed));
        return;
    }
    if (const auto release = context_.model.release(content_.releaseID, projectID_))
        context_.model.startTask(context_.model.verifyUpload(projectID_, *release));
}

void UploadViewController::uploadToHost() {
    if (content_.kind == Content::Kind::feed) {
        if (content_.feed)
            context_.model.startTask(context_.model.uploadStagedFeed(projectID_, *content_.feed));
        return;
    }
    // Only the ID is passed, so unlike check() this does not look the release up first.
    context_.model.startTask(context_.model.uploadRelease(projectID_, content_.releaseID, false));
}

// Erasing the finished check makes a later visit to this screen start from idle again, with its
// check button, rather than from the old result. The erase comes before leaving for the home
// screen.
void UploadViewController::done() {
    const Uuid key = checkKey();
    context_.model.uploadChecks.mutate([&](std::map<Uuid, UploadCheckState>& all) { all.erase(key); });
    context_.model.showHome(projectID_);
}

// Unlike done(), keeps the check's entry in the model, so a problem found earlier is not cleared
// by leaving.
void UploadViewController::later() {
    context_.model.showHome(projectID_);
}

// A feed has one file to show, its appcast. A release has a staged folder, and without one nothing
// happens.
void UploadViewController::showInFinder() {
    if (content_.kind == Content::Kind::feed) {
        if (content_.feed)
            context_.workspace.reveal(content_.feed->appcast);
        return;
    }
    const std::optional<Release> release = context_.model.release(content_.releaseID, projectID_);
    if (!release || !release->stagedFolder)
        return;
    const std::filesystem::path folder(*release->stagedFolder);
    // The folder's files, shown selected; the folder itself when it is empty or can't be read. The file manager
    // selects one item: the first file, with its folder open around it.
    std::vector<std::filesystem::path> items;
    std::error_code error;
    // Uses the overloads that report through `error` instead of throwing. If the folder can't be
    // opened the loop body never runs, and if reading fails midway the loop ends with the error
    // set.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        items.push_back(it->path());
    // A partly read list is dropped too, since its first file might not be the folder's first.
    if (error || items.empty()) {
        context_.workspace.reveal(folder);
        return;
    }
    // Directory order is unspecified, so sorting makes the choice repeatable: with "b.zip" and
    // "a.xml" in the folder, "a.xml" is always the one shown.
    std::sort(items.begin(), items.end());
    context_.workspace.reveal(items.front());
}

void UploadViewController::copyLinks() {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    const std::optional<Release> release =
        content_.kind == Content::Kind::release ? context_.model.release(content_.releaseID, projectID_) : std::nullopt;
    // When there are no links to give, the clipboard keeps what it had.
    if (const auto links = screens::copyLinksText(*project, content_, release))
        context_.workspace.copyToClipboard(*links);
}

// The order of the list is the priority, and at most one button is pressed for each key press.
// With both an upload and a check button on the page, Return uploads.
void UploadViewController::pressWaitedOnButton() {
    for (QPushButton* button : {uploadButton_.data(), checkButton_.data(), doneButton_.data()}) {
        // Visibility is judged relative to this screen, so a button inside a hidden panel is
        // passed over. A button that was never made, or is gone, is null and skipped.
        if (button != nullptr && button->isVisibleTo(this)) {
            button->click();
            return;
        }
    }
}

} // namespace qm

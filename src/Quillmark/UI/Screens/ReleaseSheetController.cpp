/*
 * Runs the sheet in which a release is written, versioned and started. Input handlers change a
 * small shared state (version_, bump_, trackID_, message_, starting_) and then call render, which
 * reads the project and history afresh from the model, lets renderReleaseSheet decide what to
 * show, and copies the result into the widgets. Starting goes from startRelease, which checks the
 * build and asks about blank notes, to begin, which hands the release to the model and waits for
 * its callback. While starting_ is set, a second start and a cancel are both refused. Success
 * accepts the sheet; failure leaves it open with a message.
 */
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"

#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/KeyHint.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Presentation/SheetFitting.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ScreenLooks.hpp"
#include "Quillmark/UI/Screens/UpdateWindowPreview.hpp"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace qm {

using screens::Tone;

namespace {

/// The room the main button's title gets: the sheet's width less its margins, Cancel and the button's padding.
constexpr int releaseTitleRoom = 300;
/// The track picker's widest: the title beside it keeps the rest of the row.
constexpr int trackPickerWidth = 280;

// Narrows a half-open range from both ends. For a space, a tab, "1.2" and a space, first stops at
// 2 and last at 5, so three characters from position 2 remain. Blank text lets first run up to
// last, which gives an empty string. Line breaks and other white space are kept.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
        --last;
    return text.mid(first, last - first);
}

} // namespace

// Returns null when the model has no such project, so callers must check the result before showing
// it.
std::unique_ptr<ReleaseSheetController>
ReleaseSheetController::make(const ScreenContext& context, const Uuid& projectID, std::optional<std::string> version,
                             std::optional<std::string> notes, std::optional<Uuid> track, GitState git) {
    if (!context.model.project(projectID))
        return nullptr;
    return std::unique_ptr<ReleaseSheetController>(new ReleaseSheetController(
        context, projectID, std::move(version), std::move(notes), std::move(track), std::move(git)));
}

ReleaseSheetController::ReleaseSheetController(const ScreenContext& context, const Uuid& projectID,
                                               std::optional<std::string> version, std::optional<std::string> notes,
                                               std::optional<Uuid> track, GitState git)
    : context_(context), projectID_(projectID), git_(std::move(git)) {
    setObjectName(QStringLiteral("releaseSheet"));
    setWindowTitle(QStringLiteral("Build & Release"));
    const std::optional<Project> project = context_.model.project(projectID_);
    // Notes typed before and never released come back, unless Start Over brings the discarded release's own.
    if (!notes)
        notes = context_.model.releaseNotesDraft(projectID_);
    // The start values must be settled before build runs: the editor, the pills, the custom field
    // and the track picker are all filled from them. A notes argument that is set, even to empty
    // text, keeps the draft from being looked up.
    start_ = screens::releaseSheetStart(project, context_.model.history(projectID_), version, notes, track);
    version_ = start_.version;
    // An empty bump_ means a version typed by hand. The custom field is shown in just that case,
    // here and after each later change of pill or track.
    bump_ = start_.bump;
    trackID_ = start_.trackID;
    build();
}

ReleaseSheetController::~ReleaseSheetController() = default;

void ReleaseSheetController::build() {
    const std::optional<Project> project = context_.model.project(projectID_);
    // Leaving here keeps the widget pointers null, which is why render, startRelease and showEvent
    // test for them.
    if (!project)
        return;
    const FeedHistory history = context_.model.history(projectID_);
    const std::vector<Track> tracks = project->extraTracks();
    // sizeHint computes its height for this same width, and releaseTitleRoom is derived from it,
    // so the three have to change together.
    setFixedWidth(600);

    // The content scrolls when the sheet is taller than its screen (options and preview open on a small screen);
    // the message line and the buttons stay below it, always in sight.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 22);
    root->setSpacing(0);
    mainStack_ = kit::scrollingColumn(*root, QMargins(26, 26, 26, 12), 12);
    mainStack_->parentWidget()->setObjectName(QStringLiteral("body"));
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(26, 0, 26, 0);
    footer->setSpacing(0);
    root->addLayout(footer);

    // The top row: icon, title and branch, then the track picker.
    auto* icon = new kit::AppIconView(44);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->display(*project);
    titleLabel_ = kit::titleLabel(QString());
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    titleColumn->addWidget(titleLabel_);
    if (const auto branch = screens::branchLine(git_)) {
        branchLine_ = kit::secondaryOneLineLabel(kit::qs(*branch), 13, Qt::ElideMiddle);
        branchLine_->setObjectName(QStringLiteral("branchLine"));
        // The tooltip dereferences the branch, so branchLine may return a line only when
        // git_.branch has a value.
        branchLine_->setToolTip(kit::plainToolTip(kit::qs(*git_.branch)));
        titleColumn->addWidget(branchLine_);
    }
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(12);
    topRow->addWidget(icon, 0, branchLine_ ? Qt::AlignTop : Qt::AlignVCenter);
    topRow->addLayout(titleColumn, 1);
    if (!tracks.empty()) {
        // "Stable" takes segment 0 and moves the extra tracks up by one: the first of them is
        // segment 1, the second segment 2. The numbers passed to trackChanged count this way too.
        QStringList names{QStringLiteral("Stable")};
        for (const Track& t : tracks)
            names << kit::qs(t.name);
        auto* picker = new kit::SegmentedControl(names);
        picker->setObjectName(QStringLiteral("trackPicker"));
        picker->setAccessibleName(QStringLiteral("Track"));
        picker->nameSegments(QStringLiteral("trackSegment"));
        picker->shortenTitles(kit::nameSegmentWidth);
        picker->setMaximumWidth(trackPickerWidth);
        picker->setSelected(screens::trackSegment(*project, trackID_));
        // Set after the initial selection, so that selecting it can't reach trackChanged while the
        // fields it writes to don't exist yet.
        picker->setOnChange([this](int id) { trackChanged(id); });
        topRow->addWidget(picker, 0, Qt::AlignVCenter);
    }
    mainStack_->addLayout(topRow);
    mainStack_->addSpacing(10);

    // "What's new?" sits 8 points above its editor.
    auto* notesGroup = new QVBoxLayout;
    notesGroup->setSpacing(8);
    notesGroup->addWidget(kit::headingLabel(QStringLiteral("What's new?")));

    // The notes editor on its card.
    notesView_ = new PlaceholderTextView;
    notesView_->setObjectName(QStringLiteral("notesView"));
    notesView_->setAccessibleName(QStringLiteral("What's new?"));
    notesView_->setFont(kit::systemFont(14));
    notesView_->document()->setDocumentMargin(0);
    notesView_->setTextInsets(8, 10);
    notesView_->setPlaceholder(kit::qs(screens::notesPlaceholder(*project)));
    notesView_->setPlainText(kit::qs(start_.initialNotes));
    // Notes brought back from a draft or a discarded release are carried on from their end, where typing left off.
    notesView_->moveCursor(QTextCursor::End);
    notesView_->setFixedHeight(160);
    // Connected after the initial text is in place. Connected earlier, filling the editor would
    // itself store that text as the project's draft.
    connect(notesView_, &QPlainTextEdit::textChanged, this, [this] {
        // Kept as they are typed: Escape, Cancel or anything else that ends the sheet loses none of them.
        context_.model.keepReleaseNotesDraft(projectID_, notesView_->text());
        render();
    });
    auto* notesCard = new kit::CardView(notesView_, QMargins(2, 2, 2, 2));
    notesCard->setFill({kit::Tone::textBackground, 1.0});
    notesCard->setCorner(12);
    notesGroup->addWidget(notesCard);
    notesGroup->addWidget(notesView_->pasteNotice());
    mainStack_->addLayout(notesGroup);

    // The preview row.
    previewRow_ = new QWidget;
    previewRow_->setObjectName(QStringLiteral("previewRow"));
    auto* previewLayout = new QHBoxLayout(previewRow_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(10);
    previewButton_ = kit::linkButton(QStringLiteral("See how it looks to your users"), kit::Tone::accent, 13);
    previewButton_->setObjectName(QStringLiteral("previewButton"));
    previewButton_->setIcon(kit::symbolIcon("chevron.right", kit::Tone::accent));
    connect(previewButton_, &QPushButton::clicked, this, [this] { togglePreview(); });
    counter_ = kit::captionLabel(QString());
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setWordWrap(false);
    previewLayout->addWidget(previewButton_);
    previewLayout->addWidget(kit::flexibleSpace());
    previewLayout->addWidget(counter_);
    mainStack_->addWidget(previewRow_);
    mainStack_->addSpacing(6);

    // The options card: the summary, who gets it, and the version and build.
    auto* optionsContent = new QWidget;
    auto* optionsStack = new QVBoxLayout(optionsContent);
    optionsStack->setContentsMargins(0, 0, 0, 0);
    optionsStack->setSpacing(12);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(0);
    auto* summaryLead = kit::oneLineLabel(QStringLiteral("Version "), 13);
    summaryLead->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    screens::setTone(*summaryLead, Tone::secondary);
    summaryVersion_ = kit::oneLineLabel(QString(), 13, kit::Weight::bold, Qt::ElideMiddle);
    // The version gives way first, shortened in the middle: a typed version can be 64 characters or more.
    summaryVersion_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    summaryVersion_->setObjectName(QStringLiteral("summaryVersion"));
    summaryRest_ = kit::oneLineLabel(QString(), 13);
    summaryRest_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    summaryRest_->setObjectName(QStringLiteral("summaryRest"));
    screens::setTone(*summaryRest_, Tone::secondary);
    changeButton_ = kit::pushButton(QStringLiteral("Change"), kit::ControlSize::small);
    changeButton_->setObjectName(QStringLiteral("changeButton"));
    connect(changeButton_, &QPushButton::clicked, this, [this] { toggleOptions(); });
    summaryRow->addWidget(summaryLead);
    summaryRow->addWidget(summaryVersion_);
    summaryRow->addWidget(summaryRest_);
    summaryRow->addWidget(kit::flexibleSpace());
    summaryRow->addWidget(changeButton_);
    // The audience line sits 4 points under the summary.
    auto* summaryGroup = new QVBoxLayout;
    summaryGroup->setSpacing(4);
    summaryGroup->addLayout(summaryRow);
    audience_ = kit::secondaryLabel(QString(), 12);
    audience_->setObjectName(QStringLiteral("audience"));
    audience_->setVisible(!tracks.empty());
    summaryGroup->addWidget(audience_);
    optionsStack->addLayout(summaryGroup);
    // Built at once although hidden, because render and begin read the build field whether or not
    // the options were ever opened.
    options_ = buildOptions(history);
    options_->setVisible(false);
    optionsStack->addWidget(options_);
    auto* optionsCard = new kit::CardView(optionsContent, QMargins(16, 14, 16, 14));
    mainStack_->addWidget(optionsCard);
    mainStack_->addSpacing(6);

    // What happens next.
    auto* infoRow = new QHBoxLayout;
    infoRow->setSpacing(8);
    infoRow->addWidget(screens::symbolLabel("clock", Tone::secondary, 13), 0, Qt::AlignTop);
    infoRow->addWidget(kit::secondaryLabel(kit::qs(screens::releaseInfoText(project->name)), 12.5), 1);
    mainStack_->addLayout(infoRow);

    errorLabel_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    errorLabel_->setVisible(false);
    footer->addWidget(errorLabel_);
    footer->addSpacing(8);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);
    footer->addWidget(separator);
    footer->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(kit::flexibleSpace());
    cancelButton_ = kit::pushButton(QStringLiteral("Cancel"), kit::ControlSize::large);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
    releaseButton_ = kit::pushButton(QStringLiteral("Build & Release"), kit::ControlSize::large, true);
    releaseButton_->setObjectName(QStringLiteral("releaseButton"));
    releaseButton_->setToolTip(kit::plainToolTip(
        QStringLiteral("Build & Release (%1)").arg(kit::keyHint(QKeySequence(Qt::CTRL | Qt::Key_Return)))));
    connect(releaseButton_, &QPushButton::clicked, this, [this] { startRelease(); });
    buttons->addWidget(cancelButton_);
    buttons->addWidget(releaseButton_);
    footer->addLayout(buttons);

    // ⌘↩ is Ctrl+Return here; the plain Return key starts nothing.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // A shortcut on the sheet doesn't know about the button's state. Without this test the
            // keys would start a release that the disabled button refuses.
            if (releaseButton_->isEnabled())
                startRelease();
        });
    }
    // Comes last because it writes to nearly all the widgets made above. Many of them were created
    // with empty text and get their first content here.
    render();
}

// Creates the version pills, the custom version field and the build field, and returns their
// container without a parent; build puts it into the options card, which takes it over. It reads
// start_, bump_ and version_, so these must be set before.
QWidget* ReleaseSheetController::buildOptions(const FeedHistory& history) {
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("options"));
    auto* stack = new QVBoxLayout(options);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    pills_ = new QWidget;
    pills_->setObjectName(QStringLiteral("pills"));
    auto* pillRow = new QHBoxLayout(pills_);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    const auto pills = screens::versionPills(start_.baseVersion);
    for (std::size_t i = 0; i < pills.size(); ++i) {
        auto* pill = kit::pushButton(kit::qs(pills[i].title), kit::ControlSize::regular);
        pill->setObjectName(QStringLiteral("pill%1").arg(i));
        pill->setEnabled(pills[i].enabled);
        kit::setAccessibleSelected(*pill, false);
        const int index = static_cast<int>(i);
        connect(pill, &QPushButton::clicked, this, [this, index] { bumpChanged(index); });
        // Kept by position, so selectPill and bumpChanged can share one index. bumpButtons_ needs
        // at least as many places as versionPills returns entries.
        bumpButtons_[i] = pill;
        pillRow->addWidget(pill);
    }
    pillRow->addStretch(1);
    stack->addWidget(pills_);
    selectPill(screens::pillIndex(bump_));

    customField_ = new QLineEdit(kit::qs(version_));
    customField_->setObjectName(QStringLiteral("customField"));
    customField_->setPlaceholderText(QStringLiteral("Version"));
    customField_->setAccessibleName(QStringLiteral("Version"));
    customField_->setFixedWidth(160);
    customField_->setVisible(!bump_);
    // textEdited reports typing but not setText. The handlers for pills and tracks can therefore
    // refill this field without it writing back into version_ and rendering a second time.
    connect(customField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        version_ = trimmedSpacesAndTabs(text).toStdString();
        render();
    });
    stack->addWidget(customField_);

    auto* buildRow = new QHBoxLayout;
    buildRow->setSpacing(8);
    buildRow->addWidget(kit::secondaryLabel(QStringLiteral("Build"), 13));
    buildField_ = new QLineEdit;
    buildField_->setObjectName(QStringLiteral("buildField"));
    buildField_->setPlaceholderText(kit::qs(screens::buildPlaceholder(history)));
    buildField_->setAccessibleName(QStringLiteral("Build"));
    buildField_->setFixedWidth(160);
    connect(buildField_, &QLineEdit::textEdited, this, [this] { render(); });
    buildRow->addWidget(buildField_);
    buildRow->addStretch(1);
    stack->addLayout(buildRow);
    stack->addWidget(kit::captionLabel(QStringLiteral(
        "The build number goes up by itself. To use another, it must be higher than every build in the feed.")));
    return options;
}

// Marks one pill and unmarks the rest in a single pass, for the eye, for the "selected" property
// and for assistive tools. An index that matches no pill leaves them all unmarked, and places
// without a button are skipped.
void ReleaseSheetController::selectPill(int index) {
    for (std::size_t i = 0; i < bumpButtons_.size(); ++i) {
        QPushButton* pill = bumpButtons_[i];
        if (pill == nullptr)
            continue;
        const bool selected = static_cast<int>(i) == index;
        kit::setProminent(*pill, selected);
        pill->setProperty("selected", selected);
        kit::setAccessibleSelected(*pill, selected);
    }
}

// Brings the widgets in line with the current state and can be called as often as needed. It does
// nothing once the project is gone from the model, or before the main button exists.
void ReleaseSheetController::render() {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project || releaseButton_ == nullptr)
        return;
    // isHidden tells whether the label itself was hidden, whatever its parents do. isVisible would
    // also be false for a shown label in a sheet that isn't on screen yet, and the comparison at
    // the end would go wrong.
    const bool wasHidden = errorLabel_->isHidden();
    const FeedHistory history = context_.model.history(projectID_);
    screens::ReleaseSheetInput input;
    input.project = *project;
    // The input holds a pointer to the local history, which must therefore outlive the call to
    // renderReleaseSheet.
    input.history = &history;
    input.trackID = trackID_;
    input.version = version_;
    input.notesText = notesView_->text();
    input.buildText = buildField_->text().toStdString();
    input.unfinished = context_.model.unfinishedRelease(projectID_, trackID_);
    input.starting = starting_;
    const screens::ReleaseSheetRender shown = screens::renderReleaseSheet(input, message_);

    titleLabel_->setText(kit::qs(shown.title));
    audience_->setText(kit::qs(shown.audience));
    // A track's name gives way in the middle; the verb and the whole name stay in reach.
    const auto track = project->track(trackID_);
    // Only the visible title of a track release is shortened to the room there is. The accessible
    // name and the tooltip below are made from the full title, so a long track name can still be
    // read whole.
    const QString releaseTitle =
        track ? kit::fittedTitle(releaseButton_->font(), releaseTitleRoom, QStringLiteral("Build & Release to "),
                                 kit::oneLine(kit::qs(track->name)), {})
              : kit::qs(shown.releaseTitle);
    releaseButton_->setText(kit::actionTitle(releaseTitle));
    releaseButton_->setAccessibleName(kit::oneLine(kit::qs(shown.releaseTitle)));
    releaseButton_->setToolTip(kit::plainToolTip(QStringLiteral("%1 (%2)").arg(
        kit::oneLine(kit::qs(shown.releaseTitle)), kit::keyHint(QKeySequence(Qt::CTRL | Qt::Key_Return)))));
    pills_->setVisible(!shown.pillsHidden);
    summaryVersion_->setFullText(kit::qs(shown.summaryVersion));
    summaryRest_->setFullText(kit::qs(" \u00B7 build " + shown.summaryBuild + " \u00B7 " + shown.summaryFormat));
    counter_->setText(kit::qs(shown.counter));
    screens::setTone(*counter_, shown.counterTone);
    releaseButton_->setEnabled(shown.releaseEnabled);
    cancelButton_->setEnabled(shown.cancelEnabled);

    // The message goes into renderReleaseSheet and its answer is kept for the next round. That way
    // the renderer decides at each change whether an earlier message stays, changes or disappears.
    message_ = shown.message;
    errorLabel_->setText(kit::qs(message_.text));
    screens::setTone(*errorLabel_, message_.tone);
    errorLabel_->setVisible(!message_.hidden);

    // Filled even while the preview is closed, so togglePreview can open one that starts with the
    // current text and version.
    previewModel_.appName = shown.previewAppName;
    previewModel_.version = shown.previewVersion;
    previewModel_.installed = shown.previewInstalled;
    previewModel_.notes = shown.previewNotes;
    previewModel_.format = shown.previewFormat;
    previewModel_.iconPath = shown.previewIconPath;

    // The sheet is refitted just when the message line came or went, not at each key typed. Before
    // the sheet is shown there is nothing to refit.
    if (wasHidden != errorLabel_->isHidden() && isVisible())
        kit::fitSheetToContent(*this);
}

// Indexes 0 to 2 stand for the entries of allVersionBumps; any other index means a version typed
// by hand.
void ReleaseSheetController::bumpChanged(int index) {
    selectPill(index);
    if (index >= 0 && index < 3) {
        bump_ = allVersionBumps[static_cast<std::size_t>(index)];
        // Counted from the base version, not from version_, so trying one pill after another
        // doesn't add the bumps up.
        version_ = screens::bumpedVersion(start_.baseVersion, *bump_);
        customField_->setVisible(false);
    } else {
        bump_.reset();
        // The field takes over the version shown so far. If a pill had made it 1.3.0, typing
        // starts from 1.3.0 rather than from an empty field.
        customField_->setText(kit::qs(version_));
        customField_->setVisible(true);
        customField_->setFocus();
    }
    render();
}

void ReleaseSheetController::trackChanged(int segment) {
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    // Track, version and bump are chosen together and replace what was set before, including a
    // version typed by hand. The build field and the notes stay as they are.
    const screens::TrackChoice choice =
        screens::chooseTrack(*project, context_.model.history(projectID_), start_.baseVersion, segment);
    trackID_ = choice.trackID;
    version_ = choice.version;
    bump_ = choice.bump;
    selectPill(screens::pillIndex(bump_));
    customField_->setText(kit::qs(version_));
    customField_->setVisible(!bump_);
    render();
    // The custom field may have come or gone, and render refits just for the message line, so the
    // new height is taken up here.
    kit::fitSheetToContent(*this);
}

void ReleaseSheetController::toggleOptions() {
    // Hiding the options discards nothing: a build number typed there still counts after "Done".
    // The state is read from the widget itself, so there is no separate flag to keep in step.
    const bool show = options_->isHidden();
    options_->setVisible(show);
    changeButton_->setText(show ? QStringLiteral("Done") : QStringLiteral("Change"));
    kit::fitSheetToContent(*this);
}

void ReleaseSheetController::togglePreview() {
    if (previewHost_) {
        mainStack_->removeWidget(previewHost_);
        previewHost_->deleteLater();
        // deleteLater leaves the widget alive until control is back in the event loop. Clearing
        // the pointer at once makes the next click open a new preview instead of removing the old
        // one twice.
        previewHost_.clear();
        previewButton_->setIcon(kit::symbolIcon("chevron.right", kit::Tone::accent));
    } else {
        const int row = mainStack_->indexOf(previewRow_);
        // indexOf gives -1 when the row isn't in the column; otherwise row + 1 puts the preview
        // directly below its button.
        if (row >= 0) {
            previewHost_ = new UpdateWindowPreview(previewModel_, context_.mainQueue);
            mainStack_->insertWidget(row + 1, previewHost_);
            // Read, and reached by Tab, below its button rather than after everything the sheet already held.
            kit::keepReadingOrder(*this);
        }
        previewButton_->setIcon(kit::symbolIcon("chevron.down", kit::Tone::accent));
    }
    QPointer<ReleaseSheetController> self(this);
    // The fit is posted to run after this click has been handled. The sheet may be gone by then,
    // so the closure holds a guarded pointer instead of this.
    context_.mainQueue.post([self] {
        if (self)
            kit::fitSheetToContent(*self);
    });
}

// Checks in order: a start already under way, a build number with a problem, then blank notes. The
// first two end the attempt without a word; blank notes lead to a question whose answer arrives
// later through the callback.
void ReleaseSheetController::startRelease() {
    if (starting_ || releaseButton_ == nullptr)
        return;
    const std::string notes = notesView_->text();
    const FeedHistory history = context_.model.history(projectID_);
    if (screens::buildProblem(buildField_->text().toStdString(), history))
        return;
    // Trimming serves the test alone: notes with text are passed on exactly as typed. A sheet that
    // isn't visible skips the question and starts directly.
    if (text::trimmed(notes).empty() && isVisible()) {
        const std::optional<Project> project = context_.model.project(projectID_);
        const screens::NoNotesQuestion question =
            screens::noNotesQuestion(project ? std::optional<std::string>(project->name) : std::nullopt, version_);
        AlertRequest request;
        request.messageText = question.message;
        request.informativeText = question.informative;
        request.style = AlertStyle::warning;
        request.buttons = {{question.release, false, false}, {question.addNotes, false, true}};
        QPointer<ReleaseSheetController> self(this);
        context_.dialogs.alert(request, this, [self](AlertAnswer answer) {
            if (!self)
                return;
            // Button 0 is the first in the list above, so their order matters. It releases with
            // empty notes, dropping any blanks typed; other answers return to the editor with the
            // sheet still open.
            if (answer.button == 0u)
                self->begin("");
            else
                self->notesView_->setFocus();
        });
        return;
    }
    begin(notes);
}

void ReleaseSheetController::begin(std::string notes) {
    // Tested again because the question about notes is answered later, and another start may have
    // begun in the meantime.
    if (starting_)
        return;
    const std::string build =
        screens::effectiveBuild(buildField_->text().toStdString(), context_.model.history(projectID_));
    // Set before render, so the buttons are drawn for a running start, and before the task is
    // handed over, so its callback can't find the flag still unset.
    starting_ = true;
    render();
    QPointer<ReleaseSheetController> self(this);
    auto done = [self](std::exception_ptr error) {
        if (!self)
            return;
        // Cleared before the outcome is handled. After a failure the sheet keeps what was entered,
        // and both a new attempt and a cancel are possible again.
        self->starting_ = false;
        if (!error) {
            self->accept();
            return;
        }
        self->message_ = {userFacingMessage(error), Tone::red, false};
        self->render();
        // render lets renderReleaseSheet decide about the message; the line is then made visible
        // whatever that decision was, so a failed start leaves a visible sign.
        self->errorLabel_->setVisible(true);
    };
    context_.model.startTask(screens::thenReport(
        context_.model.startRelease(projectID_, version_,
                                    build.empty() ? std::nullopt : std::optional<std::string>(build), std::move(notes),
                                    trackID_),
        std::move(done)));
}

QSize ReleaseSheetController::sizeHint() const {
    const QSize hint = QDialog::sizeHint();
    if (layout() == nullptr || !layout()->hasHeightForWidth())
        return hint;
    // The plain hint doesn't allow for lines that wrap at the sheet's width. If it says 520 and
    // the layout needs 560 at width 600, the result is 600 by 560.
    return QSize(600, std::max(hint.height(), layout()->totalHeightForWidth(600)));
}

bool ReleaseSheetController::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A window's minimum height doesn't count wrapped lines: the sheet grows to them itself, so nothing in it is
    // squeezed below its own minimum. The scrolling part counts only its few lines: a sheet held inside a small
    // window scrolls it.
    if (event->type() == QEvent::LayoutRequest && layout() != nullptr && layout()->hasHeightForWidth()) {
        // With 480 needed and a height of 450, the sheet grows to 480. A taller sheet keeps its
        // height here, since this step only enlarges; the lower minimum merely allows it to shrink
        // later.
        const int needed = layout()->minimumHeightForWidth(width());
        setMinimumHeight(needed);
        if (height() < needed)
            resize(width(), needed);
    }
    return handled;
}

void ReleaseSheetController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The notes get the focus each time the sheet is shown, so typing can begin at once. The
    // pointer is null if build found no project.
    if (notesView_ != nullptr)
        notesView_->setFocus();
}

// Escape and closing the window come through here as well as the Cancel button, so this one test
// covers them all. A successful start ends the sheet through accept and isn't held up by it.
void ReleaseSheetController::reject() {
    // A start that runs ends the sheet itself: no cancel races it.
    if (starting_)
        return;
    QDialog::reject();
}

} // namespace qm

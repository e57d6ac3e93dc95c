/*
 * Builds the sheet that adds a track and carries the new track through to the model. The drafts
 * are the state everything goes through: a widget's signal changes them, and render() then writes
 * them back into the widgets. Reading the project and storing the track take time, so
 * reviewChange() and add() each start a coroutine on the model and set drafts_.working before it
 * begins, which turns a second start away until the first has ended. A review only reads and
 * leaves its plan in the drafts; adding plans again, writes the project change, stores the track
 * and takes the change back if the track wasn't stored.
 */
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/TrackFeedPlanner.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"
#include "Quillmark/UI/AppSettings/ChannelCodeBox.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

using appsettings::naturalSize;
using appsettings::plainOptions;

namespace {

/// The planned change as text on a dark panel, 140 points high, scrolling down only: long lines wrap, at a word
/// where they can, so none runs past the panel's edge.
class DiffPanel final : public QPlainTextEdit {
public:
    DiffPanel() {
        setObjectName(QStringLiteral("diff"));
        setReadOnly(true);
        // Has to follow setReadOnly, which sets the interaction flags itself: in the other order
        // the keyboard could no longer select text for copying.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        // Set before the tab stop below, which is measured in this font.
        setFont(kit::monospacedFont(11));
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Project files indent with tabs: four columns, as Xcode shows them, not Qt's 80 pixels.
        setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 4);
        document()->setDocumentMargin(8);
        // The panel draws the background.
        viewport()->setAutoFillBackground(false);
        setFixedHeight(140);
    }

protected:
    // Draws the panel first and lets the base class draw the text over it. The rectangle is the
    // viewport's, not the document's, so the panel stays put while the text scrolls.
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before the base class opens its own on the same
            // viewport; a widget takes one active painter at a time.
            QPainter p(viewport());
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // Black at alpha 64 of 255, about a quarter opaque, so the card behind still shows
            // through.
            p.setBrush(QColor(0, 0, 0, 64));
            p.drawRoundedRect(QRectF(viewport()->rect()), 8, 8);
        }
        QPlainTextEdit::paintEvent(event);
    }
};

} // namespace

// Fills the facts, prepares the drafts from them, builds the widgets from top to bottom and
// renders once. The widgets are made without their values, which render() supplies, so a value
// that depends on the drafts belongs there and not here.
AddTrackView::AddTrackView(ScreenContext context, Project project, std::optional<SchemeChoices> choices,
                           OnAdded onAdded, QWidget* parent)
    : QDialog(parent), context_(context), onAdded_(std::move(onAdded)) {
    facts_.project = std::move(project);
    facts_.choices = std::move(choices);
    facts_.simulateApple = context_.model.env.simulateApple;
    drafts_.createdAt = time::toTimestamp(context_.clock.now());
    // Called once the project, the scheme choices and the creation time are in place, since it is
    // handed both the facts and the drafts.
    addtrack::prepare(drafts_, facts_);
    // Read from facts_, because the `project` parameter was moved from above and no longer holds a
    // usable name.
    const std::string& app = facts_.project.name;

    setObjectName(QStringLiteral("addTrack"));
    setWindowTitle(QStringLiteral("Add Track"));
    setFixedSize(sheetWidth, sheetHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 22, 24, 14);
    headerColumn->setSpacing(4);
    title_ = kit::titleLabel(kit::qs(addtrack::sheetTitle(facts_.project)));
    title_->setObjectName(QStringLiteral("title"));
    headerColumn->addWidget(title_);
    headerColumn->addWidget(
        kit::secondaryLabel(QStringLiteral("A track is who a release goes to. Stable keeps going to everyone."), 13));
    root->addWidget(header);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 4, 22, 4);
    column->setSpacing(12);

    auto* formPage = new QWidget;
    form_ = new QFormLayout(formPage);
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setHorizontalSpacing(12);
    form_->setVerticalSpacing(10);
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    nameField_ = appsettings::textField(QStringLiteral("Name"), "trackName");
    nameField_->setPlaceholderText(QStringLiteral("Beta"));
    // textEdited comes only from the user's typing, not from setText, so the text render() writes
    // into the field doesn't come back here as another edit. The channel and folder fields rely on
    // the same.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { setName(text.toStdString()); });
    form_->addRow(appsettings::formLabel(QStringLiteral("Name")), nameField_);

    schemePicker_ = appsettings::popUp(QStringLiteral("Scheme"), "scheme");
    // activated is sent for a choice the user makes, not when render() refills the list or moves
    // the current entry, so there is no loop between the two.
    connect(schemePicker_, &QComboBox::activated, this, [this](int index) {
        drafts_.scheme = appsettings::pickerValue(*schemePicker_, index);
        render();
    });
    form_->addRow(appsettings::formLabel(QStringLiteral("Scheme")), naturalSize(schemePicker_));

    configurationPicker_ = appsettings::popUp(QStringLiteral("Configuration"), "configuration");
    connect(configurationPicker_, &QComboBox::activated, this,
            [this](int index) { setConfiguration(appsettings::pickerValue(*configurationPicker_, index)); });
    form_->addRow(appsettings::formLabel(QStringLiteral("Configuration")), naturalSize(configurationPicker_));

    formatPicker_ = new kit::SegmentedControl({QStringLiteral("ZIP"), QStringLiteral("DMG")});
    formatPicker_->setObjectName(QStringLiteral("format"));
    formatPicker_->setAccessibleName(QStringLiteral("Format"));
    formatPicker_->nameSegments();
    formatPicker_->setOnChange([this](int index) {
        // The index follows the order of the segments above: 0 is ZIP, 1 is DMG. render() maps the
        // format back the same way, so a new or moved segment means changing both places.
        drafts_.format = index == 1 ? ArchiveFormat::dmg : ArchiveFormat::zip;
        render();
    });
    form_->addRow(appsettings::formLabel(QStringLiteral("Format")), naturalSize(formatPicker_));

    auto* destinations = new QWidget;
    auto* destinationColumn = new QVBoxLayout(destinations);
    destinationColumn->setContentsMargins(0, 0, 0, 0);
    destinationColumn->setSpacing(4);
    auto* channelChoice = new kit::ElidingRadioButton;
    channelChoice->setTitle(QStringLiteral("A channel in "), kit::qs(app), QStringLiteral("'s feed (recommended)"));
    channelChoice_ = channelChoice;
    channelChoice_->setObjectName(QStringLiteral("channelDestination"));
    separateChoice_ = new QRadioButton(QStringLiteral("A separate feed"));
    separateChoice_->setObjectName(QStringLiteral("separateDestination"));
    for (auto* choice : {channelChoice_, separateChoice_}) {
        choice->setFont(kit::systemFont(13));
        destinationColumn->addWidget(choice);
    }
    auto* group = new QButtonGroup(this);
    // The ids 0 and 1 are what the handler below tells the destinations apart by. Being in one
    // exclusive group also makes checking one button uncheck the other.
    group->addButton(channelChoice_, 0);
    group->addButton(separateChoice_, 1);
    // idClicked follows a click, not setChecked, so render() can set the buttons without ending up
    // in setDestination() again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        setDestination(id == 1 ? AddTrackDestination::separateFeed : AddTrackDestination::channel);
    });
    form_->addRow(appsettings::formLabel(QStringLiteral("Goes to")), destinations);

    channelField_ = appsettings::textField(QStringLiteral("Channel"), "channel");
    connect(channelField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { setChannel(text.toStdString()); });
    // The row is the field itself: QFormLayout finds a row by the widget in it, so render() can
    // hide the label and the field together through this pointer. The folder row works the same
    // way.
    channelRow_ = channelField_;
    form_->addRow(appsettings::formLabel(QStringLiteral("Channel")), channelField_);

    folderField_ = appsettings::textField(QStringLiteral("Upload folder"), "folder");
    folderField_->setPlaceholderText(kit::qs(addtrack::folderPlaceholder(facts_.project)));
    connect(folderField_, &QLineEdit::textEdited, this, [this](const QString& text) { setFolder(text.toStdString()); });
    folderRow_ = folderField_;
    form_->addRow(appsettings::formLabel(QStringLiteral("Upload folder")), folderField_);

    auto* formCard = new kit::CardView(formPage, QMargins(22, 16, 22, 16));
    formCard->setObjectName(QStringLiteral("form"));
    formCard->setCorner(12);
    formCard->setStroke(std::nullopt);
    formCard->setFill(kit::Shade{kit::Tone::label, 0.05});
    column->addWidget(formCard);

    codeBox_ = new ChannelCodeBox(context_.workspace, context_.scheduler);
    column->addWidget(codeBox_);

    auto* changeContent = new QWidget;
    auto* changeColumn = new QVBoxLayout(changeContent);
    changeColumn->setContentsMargins(0, 0, 0, 0);
    changeColumn->setSpacing(8);
    changeColumn->addWidget(
        kit::makeLabel(kit::qs(addtrack::changeHeading(facts_.project)), 13, kit::Weight::semibold));
    // Labels made with an empty string here get their text in render(), as it depends on the
    // drafts.
    changeSummary_ = kit::captionLabel(QString());
    changeSummary_->setObjectName(QStringLiteral("changeSummary"));
    changeColumn->addWidget(changeSummary_);
    noFreeConfiguration_ = kit::captionLabel(kit::qs(addtrack::noFreeConfigurationText(facts_.project)));
    noFreeConfiguration_->setObjectName(QStringLiteral("noFreeConfiguration"));
    noFreeConfiguration_->setForegroundRole(QPalette::WindowText);
    changeColumn->addWidget(noFreeConfiguration_);
    diffText_ = new DiffPanel;
    changeColumn->addWidget(diffText_);
    nothingToChange_ = kit::captionLabel(QString());
    nothingToChange_->setObjectName(QStringLiteral("nothingToChange"));
    nothingToChange_->setForegroundRole(QPalette::WindowText);
    changeColumn->addWidget(nothingToChange_);
    reviewButton_ = appsettings::plainButton(QStringLiteral("Review the Change"), "reviewChange");
    reviewButton_->setFont(kit::systemFont(11.5));
    connect(reviewButton_, &QPushButton::clicked, this, &AddTrackView::reviewChange);
    changeColumn->addWidget(reviewButton_, 0, Qt::AlignLeft);
    auto* changeCard = new kit::CardView(changeContent, QMargins(14, 14, 14, 14));
    changeCard->setCorner(12);
    changeCard->setStroke(std::nullopt);
    changeCard->setFill(kit::Shade{kit::Tone::label, 0.05});
    changeBox_ = changeCard;
    changeBox_->setObjectName(QStringLiteral("changeBox"));
    column->addWidget(changeBox_);

    explanation_ = kit::captionLabel(QString());
    explanation_->setObjectName(QStringLiteral("explanation"));
    explanation_->setContentsMargins(6, 0, 6, 0);
    column->addWidget(explanation_);
    // Takes up the spare height, so the cards stay together at the top when they need less than
    // the scroll area has.
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds
    scroll->setObjectName(QStringLiteral("scroll"));
    // The content takes the viewport's width, so long captions wrap inside it; with the horizontal
    // scroll bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The stretch gives the scroll area whatever height the other parts leave. The sheet's size is
    // fixed, so a long form scrolls while the header and the buttons stay in view.
    root->addWidget(scroll, 1);

    // Placed outside the scroll area, so a message is seen wherever the form is scrolled to.
    error_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    error_->setObjectName(QStringLiteral("error"));
    error_->setContentsMargins(24, 6, 24, 6);
    kit::setTextTone(*error_, kit::Tone::red);
    root->addWidget(error_);
    root->addWidget(appsettings::dividerLine());

    auto* bar = new QWidget;
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(24, 16, 24, 16);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = appsettings::plainButton(QStringLiteral("Cancel"), "cancel");
    cancel->setMinimumWidth(76);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    addButton_ = appsettings::prominentButton(QStringLiteral("Add Track"), "add");
    connect(addButton_, &QPushButton::clicked, this, &AddTrackView::add);
    buttons->addWidget(addButton_);
    root->addWidget(bar);

    // The first render gives the pickers their entries and hides the rows and the card that belong
    // to the other destination.
    render();
}

AddTrackView::~AddTrackView() = default;

// The five setters have one shape: the addtrack function applies the value to the drafts, then
// render() shows the result. They are what the widgets' signals call, so a direct call takes the
// same path as a user's edit.
void AddTrackView::setName(const std::string& name) {
    addtrack::setName(drafts_, facts_, name);
    render();
}

void AddTrackView::setDestination(AddTrackDestination destination) {
    addtrack::setDestination(drafts_, facts_, destination);
    render();
}

void AddTrackView::setFolder(const std::string& folder) {
    addtrack::setFolder(drafts_, folder);
    render();
}

void AddTrackView::setChannel(const std::string& typed) {
    addtrack::setChannel(drafts_, typed);
    render();
}

void AddTrackView::setConfiguration(const std::string& configuration) {
    addtrack::setConfiguration(drafts_, configuration);
    render();
}

// Shows the drafts as they are now. It runs after each edit, typing included, and when background
// work begins or ends with the sheet still open, so it must not start work or change the drafts
// itself.
void AddTrackView::render() {
    const bool channel = drafts_.destination == AddTrackDestination::channel;
    appsettings::setFieldText(*nameField_, drafts_.name);
    appsettings::setPickerOptions(*schemePicker_, plainOptions(addtrack::schemeOptions(facts_)), drafts_.scheme);
    appsettings::setPickerOptions(*configurationPicker_, plainOptions(addtrack::configurationOptions(drafts_, facts_)),
                                  drafts_.configuration);
    formatPicker_->setSelected(drafts_.format == ArchiveFormat::dmg ? 1 : 0);
    // An exclusive group refuses to uncheck its checked button, so of these two calls the one
    // passing true moves the mark. Going from channel to separate feed, the first call does
    // nothing and the second switches both buttons.
    channelChoice_->setChecked(channel);
    separateChoice_->setChecked(!channel);
    form_->setRowVisible(channelRow_, channel);
    form_->setRowVisible(folderRow_, !channel);
    appsettings::setFieldText(*channelField_, drafts_.channel);
    appsettings::setFieldText(*folderField_, drafts_.folder);

    // Made by the same call, with the same arguments, as the track add() hands to the model, so
    // the code box shows what these drafts would store.
    const Track track = addtrack::draftTrack(drafts_, facts_.simulateApple);
    codeBox_->setVisible(channel);
    if (channel)
        codeBox_->show(track, facts_.project.name);
    changeBox_->setVisible(!channel);
    if (!channel) {
        changeSummary_->setText(kit::qs(addtrack::changeSummary(drafts_, facts_)));
        noFreeConfiguration_->setVisible(addtrack::freeConfigurations(drafts_, facts_).empty());
        diffText_->setVisible(drafts_.plan.has_value());
        if (drafts_.plan) {
            std::string diff;
            for (const auto& change : drafts_.plan->changes) {
                // The separator goes in only once there is text: diffs "a" and "b" become "a", a
                // line break and "b", with no empty line in front of the first.
                if (!diff.empty())
                    diff += '\n';
                diff += change.diff;
            }
            // Set only when it changed: every render would otherwise lose the reader's place and selection.
            if (const QString shown = kit::qs(diff); diffText_->toPlainText() != shown)
                diffText_->setPlainText(shown);
        }
        // No plan can mean two things: nobody has reviewed yet, or a review found nothing to do.
        // planChecked tells them apart, and only the second shows this line.
        nothingToChange_->setVisible(!drafts_.plan && drafts_.planChecked);
        nothingToChange_->setText(kit::qs(
            text::sentence("The {} configuration already reads this feed; nothing to change.", drafts_.configuration)));
        // The review needs the feed's address, which comes from the folder location, so an
        // unusable folder keeps the button off. reviewChange() checks the same two conditions
        // again, since it can also be called directly.
        reviewButton_->setEnabled(addtrack::folderLocation(drafts_, facts_.simulateApple).has_value() &&
                                  !drafts_.working);
    }
    const Uuid& projectID = facts_.project.id;
    // Held in a local because the call below takes its address. Until the history has been read a
    // null pointer goes in instead, which keeps "not read yet" distinct from a history without
    // releases.
    const FeedHistory history = context_.model.history(projectID);
    explanation_->setText(
        kit::qs(addtrack::explanation(drafts_, facts_, context_.model.isHistoryRead(projectID) ? &history : nullptr)));
    error_->setVisible(drafts_.error.has_value());
    error_->setText(kit::qs(drafts_.error.value_or("")));
    addButton_->setText(drafts_.working ? QStringLiteral("Adding…") : QStringLiteral("Add Track"));
    addButton_->setEnabled(!drafts_.working);
}

// Static and given its values as arguments, so it never touches the sheet, which may close during
// the wait. The model is used only before the background work starts; the closure then holds its
// own inspector, paths and names. An empty result means the project needs no change.
Task<std::optional<SetupPlan>> AddTrackView::planFeedChange(AppModel& model, Project project, std::string configuration,
                                                            Url feed) {
    // An Xcode chosen for this project wins over the model's default.
    const auto developerDir = project.developerDir ? project.developerDir : model.defaultDeveloperDir();
    auto plan = [inspector = model.inspector(project.id, developerDir), container = project.containerURL(),
                 scheme = project.scheme, configuration = std::move(configuration),
                 feed = std::move(feed)](std::stop_token stop) {
        // The app's own scheme reads the project; the track's configuration is the one pointed at the feed.
        const auto inspection = inspector.inspect(container, scheme, configuration, std::move(stop));
        return TrackFeedPlanner::plan(inspection, configuration, feed);
    };
    co_return co_await background(std::move(plan));
}

// Plans the separate feed's project change for the diff panel and writes nothing. Does nothing
// without a usable folder or while other work is running.
void AddTrackView::reviewChange() {
    const auto location = addtrack::folderLocation(drafts_, facts_.simulateApple);
    if (!location || drafts_.working)
        return;
    // Set before the task starts, so a second click, or add(), returns at once. The task clears it
    // when it reports back.
    drafts_.working = true;
    render();
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame,
    // while captures would stay in this local lambda, which is gone once the function returns and
    // the task is still waiting.
    auto task = [](QPointer<AddTrackView> view, AppModel& model, Project project, std::string configuration,
                   Url feed) -> Task<void> {
        std::optional<SetupPlan> plan;
        std::optional<std::string> failure;
        try {
            plan = co_await planFeedChange(model, std::move(project), std::move(configuration), std::move(feed));
        } catch (const CancellationError&) {
            // A stop isn't a failed plan: it is passed on, so no error text is made for it.
            throw;
        } catch (const std::exception& error) {
            failure = "Quillmark couldn't plan the change: " + userFacingMessage(error);
        }
        // The sheet may have been destroyed during the wait; the QPointer is null then and there
        // is nothing left to update.
        if (!view)
            co_return;
        if (failure) {
            view->drafts_.error = failure;
        } else {
            // An empty plan is a result too. Together with planChecked it makes render() say that
            // there is nothing to change.
            view->drafts_.plan = std::move(plan);
            view->drafts_.planChecked = true;
            view->drafts_.error.reset();
        }
        view->drafts_.working = false;
        view->render();
    };
    // Kept in review_, unlike the task in add(), because a plan is of no use without the sheet
    // that shows it.
    review_ = context_.model.startTask(
        task(QPointer(this), context_.model, facts_.project, drafts_.configuration, location->feedURL));
}

// Checks the drafts, then stores the track. For a separate feed the project change is written
// first and the track stored second, so a track that isn't stored can still have its project
// change taken back. A failed check stays on the sheet as an error and starts nothing.
void AddTrackView::add() {
    if (drafts_.working)
        return;
    auto& model = context_.model;
    const Uuid projectID = facts_.project.id;
    // The model's own ground for refusing a separate feed goes in as a function, so the check on
    // the drafts and the model's rule give a single message.
    if (auto message = addtrack::validationMessage(drafts_, facts_, [&model, projectID](const Track& track) {
            return model.separateFeedRefusal(track, projectID);
        })) {
        drafts_.error = std::move(message);
        render();
        return;
    }
    drafts_.working = true;
    render();
    // Taken from the drafts now: edits made in the sheet while the task runs don't reach the track
    // being added.
    const Track track = addtrack::draftTrack(drafts_, facts_.simulateApple);
    // An empty location tells the task that this is a channel of the existing feed, and the
    // project is then left alone.
    const auto location = drafts_.destination == AddTrackDestination::separateFeed
                              ? addtrack::folderLocation(drafts_, facts_.simulateApple)
                              : std::nullopt;

    // The task goes on when the sheet is closed meanwhile: the track the model stored still reaches App Settings.
    auto task = [](QPointer<AddTrackView> view, AppModel& model, Project project, Track track,
                   std::optional<UploadLocation> location, OnAdded onAdded) -> Task<void> {
        const Uuid projectID = project.id;
        // Filled only when the project was really changed. It is the record needed to take the
        // change back, and stays empty for a channel or when the plan found nothing to do.
        std::optional<BackupRecord> written;
        std::optional<std::string> failure;
        try {
            if (location) {
                // Planned afresh: the project may have changed since a review.
                const auto plan = co_await planFeedChange(model, project, track.configuration, location->feedURL);
                // Nothing is written for a track the model would refuse now.
                if (auto refusal = model.settingsLock(projectID))
                    throw ReleaseLock(*refusal);
                // Asked a second time although the validation asked already: planning was awaited
                // in between, and the model's tracks may have changed meanwhile. Throwing here
                // skips both the write and addTrack.
                if (auto refusal = model.separateFeedRefusal(track, projectID))
                    throw ReleaseLock(*refusal);
                if (plan)
                    written = co_await model.applyTrackFeedPlan(*plan, projectID, track.name);
            }
            const auto change = co_await model.addTrack(track, projectID);
            if (!change.stored) {
                // The project change without its track would leave the project half set up: it goes back. A save
                // that failed has shown its alert already; taking the change back doesn't store the record again.
                if (written)
                    co_await model.takeBackTrackFeedChange(*written, projectID);
                // The model's reason is added when it gave one; otherwise the plain sentence has
                // to do.
                failure = change.refusal ? "The track wasn't added: " + *change.refusal
                                         : std::string("The track wasn't added.");
            }
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            failure = "The track wasn't added: " + userFacingMessage(error);
        }
        // Calls the task's own copy of the callback, so it works without the sheet. An empty
        // callback is skipped, and a failure doesn't report a track.
        if (!failure && onAdded)
            onAdded(track);
        if (view)
            view->finishAdd(failure);
    };
    model.startTask(task(QPointer(this), model, facts_.project, track, location, onAdded_));
}

// Ends the working state either way. After a failure the sheet stays open with its drafts, so the
// user can correct them and try again; success closes it through accept(), with no render needed.
void AddTrackView::finishAdd(const std::optional<std::string>& failure) {
    drafts_.working = false;
    if (failure) {
        drafts_.error = failure;
        render();
        return;
    }
    accept();
}

} // namespace qm

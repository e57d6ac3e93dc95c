/*
 * Shows how one release job stands, as a ring, step pills, a problem card, action buttons and a
 * details section that opens on demand. The constructor builds the lasting widgets, then starts an
 * observation loop that calls the render. A render reads the job and its project from the model,
 * turns them into a screen state and copies that into the widgets; the card and the button row are
 * made again only when their keys change. Presses never alter the widgets' data directly: they
 * start a task on the model, open the upload, ask before discarding the job, or flip the details
 * flag and restart the loop.
 */
#include "Quillmark/UI/Screens/ProgressViewController.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/ReleaseScreens/ProgressScreenState.hpp"
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Kit/StepPillView.hpp"
#include "Quillmark/UI/Screens/ScreenLooks.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <set>

namespace qm {

using screens::ProgressAction;

namespace {

// The parameters are taken by value because a coroutine's frame must hold its own copies: the
// caller's temporaries are gone once the call returns. The copied shared pointer also keeps the
// engine alive until the work is done. `resume` chooses between resumeJob and checkNow.
Task<void> engineCall(std::shared_ptr<ReleaseEngine> engine, Uuid jobID, bool resume) {
    auto work = [engine, jobID, resume] {
        if (resume)
            engine->resumeJob(jobID);
        else
            engine->checkNow(jobID);
    };
    co_await background(std::move(work));
}

} // namespace

ProgressViewController::ProgressViewController(const ScreenContext& context, const Uuid& projectID, const Uuid& jobID,
                                               QWidget* parent)
    : QWidget(parent), context_(context), projectID_(projectID), jobID_(jobID) {
    setObjectName(QStringLiteral("progressScreen"));
    // Made without a parent: the page at the end of the constructor takes it. Widgets added to its
    // layout become its children, so their order here is their order on the screen.
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);

    ring_ = new kit::ProgressRingView(168);
    ring_->setObjectName(QStringLiteral("ring"));
    // While nothing can be pressed, the keyboard waits on the ring, which tells how far the release has come.
    kit::setFocusRest(*this, *ring_);
    stack->addWidget(ring_, 0, Qt::AlignHCenter);
    // Comes on top of the layout's spacing of 20, so the title stands 24 below the ring.
    stack->addSpacing(4);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    titleLabel_ = kit::makeLabel(QString(), 24, kit::Weight::bold);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setAlignment(Qt::AlignHCenter);
    subtitle_ = kit::secondaryLabel(QString(), 14);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setAlignment(Qt::AlignHCenter);
    // At most 500 points of the 620-point column: a wrapping label measures its height at the width it is given.
    subtitle_->setContentsMargins(60, 0, 60, 0);
    header->addWidget(titleLabel_);
    header->addWidget(subtitle_);
    stack->addLayout(header);

    auto* steps = new QHBoxLayout;
    steps->setSpacing(8);
    steps->addStretch(1);
    // Pill i stands for step i of allUserSteps, and the render fills it from entry i of the
    // state's pills, so the two orders must agree. The stretches on both sides keep the row
    // centred.
    for (std::size_t i = 0; i < allUserSteps.size(); ++i) {
        pills_[i] = new kit::StepPillView(kit::qs(std::string(title(allUserSteps[i]))));
        pills_[i]->setObjectName(QStringLiteral("stepPill%1").arg(i));
        steps->addWidget(pills_[i]);
    }
    steps->addStretch(1);
    stack->addLayout(steps);

    // A lasting slot in the column: cards come and go inside it without losing their place between
    // the pills and the buttons. Hidden, it takes no room.
    problemHolder_ = new QWidget;
    problemHolder_->setObjectName(QStringLiteral("problemHolder"));
    problemLayout_ = new QVBoxLayout(problemHolder_);
    problemLayout_->setContentsMargins(0, 0, 0, 0);
    problemLayout_->setSpacing(0);
    stack->addWidget(problemHolder_);

    actions_ = new QWidget;
    actions_->setObjectName(QStringLiteral("actions"));
    actionsLayout_ = new QHBoxLayout(actions_);
    actionsLayout_->setContentsMargins(0, 0, 0, 0);
    actionsLayout_->setSpacing(10);
    stack->addWidget(actions_, 0, Qt::AlignHCenter);

    detailsHolder_ = new QWidget;
    detailsHolder_->setObjectName(QStringLiteral("detailsHolder"));
    detailsLayout_ = new QVBoxLayout(detailsHolder_);
    detailsLayout_->setContentsMargins(0, 0, 0, 0);
    detailsLayout_->setSpacing(10);
    detailsHolder_->setVisible(false);
    stack->addWidget(detailsHolder_);

    // Kept outside the actions row, so clearing that row leaves it alone; a render changes just
    // its title and whether it shows.
    cancelButton_ = kit::linkButton(QStringLiteral("Cancel Release"), kit::Tone::secondaryLabel, 12);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelRelease(); });
    stack->addWidget(cancelButton_, 0, Qt::AlignHCenter);

    auto* page = new kit::PageView(column, true, 620, 40);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    // Must stay last: the loop renders at once, and the render uses the ring, labels, pills and
    // holders without checking them for null.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { render(); });
}

ProgressViewController::~ProgressViewController() = default;

// Gives a copy of the job as the model has it at this moment, or nothing once the job has left the
// map. The copy doesn't follow later changes, so code that runs later, such as a button's handler,
// calls this again.
std::optional<ReleaseJob> ProgressViewController::job() const {
    return context_.model.jobs.read([&](const std::map<Uuid, ReleaseJob>& all) -> std::optional<ReleaseJob> {
        const auto found = all.find(jobID_);
        if (found == all.end())
            return std::nullopt;
        return found->second;
    });
}

void ProgressViewController::render() {
    // Sections rebuilt below are read, and reached by Tab, in their places.
    const kit::Rebuilding rebuilding(*this);
    // With the job or its project gone there is nothing to draw, and the widgets keep what the
    // last render gave them.
    const std::optional<ReleaseJob> current = job();
    if (!current)
        return;
    const std::optional<Project> project = context_.model.project(projectID_);
    if (!project)
        return;
    // One reading serves both the screen state and the stage rows, so their times agree within a
    // render.
    const Timestamp clock = context_.model.clock.get();
    const screens::ProgressScreenState state =
        screens::ProgressScreenState::make(*current, project->name, clock, detailsOpen_);

    ring_->icon().display(*project);
    ring_->setFraction(state.fraction);
    ring_->setComplete(state.complete);
    ring_->setProblem(state.problemRing);

    titleLabel_->setText(kit::qs(state.title));
    subtitle_->setText(kit::qs(state.subtitle));
    subtitle_->setVisible(!state.subtitleHidden);
    for (std::size_t i = 0; i < pills_.size(); ++i)
        pills_[i]->setState(state.pills[i].state, state.pills[i].stopped);

    // The key is empty before the first render, so that one always passes. Later a card with an
    // unchanged key stays, and a press or the keyboard focus on it survives renders caused by
    // something else, such as the clock.
    if (!renderedProblem_ || *renderedProblem_ != state.problemKey) {
        renderedProblem_ = state.problemKey;
        ++problemBuilds_;
        screens::clearLayout(*problemLayout_);
        if (state.problem) {
            auto* card = new kit::ProblemCardView(*state.problem, false);
            card->setObjectName(QStringLiteral("problemCard"));
            // The card's handler runs long after this render has returned. It therefore holds its
            // own copy of the problem, since the state is a local, and a guarded pointer that
            // turns null if the screen is deleted.
            QPointer<ProgressViewController> self(this);
            const Problem problem = *state.problem;
            card->onAction = [self, problem](Problem::Action action) {
                if (!self)
                    return;
                // The job as it is now, not as it was when the card was made.
                if (const auto now = self->job())
                    self->context_.coordinator.perform(action, problem, self->projectID_, now);
            };
            problemLayout_->addWidget(card);
            card_ = card;
        }
    }
    problemHolder_->setVisible(state.problem.has_value());
    if (card_ && state.problem) {
        // Continue Release waits while a continue of this job is on its way: a second press can't go after it.
        const bool continuing =
            context_.model.continuingJobs.read([&](const std::set<Uuid>& all) { return all.contains(jobID_); });
        // Set at each render, not when the card is made, because a continue can start or end while
        // the same card stays up. Either button may carry the action, so both are checked; a
        // button with another action is left as it is.
        if (state.problem->mainAction == Problem::Action::continueRelease && card_->mainButton())
            card_->mainButton()->setEnabled(!continuing);
        if (state.problem->secondaryAction == Problem::Action::continueRelease && card_->secondaryButton())
            card_->secondaryButton()->setEnabled(!continuing);
    }

    // Buttons follow the order of the state's actions. toggleDetails empties this key to force a
    // new row, so the toggle gets its new title even if the actions are the same.
    if (!renderedActions_ || *renderedActions_ != state.actionsKey) {
        renderedActions_ = state.actionsKey;
        ++actionBuilds_;
        screens::clearLayout(*actionsLayout_);
        for (const ProgressAction action : state.actions) {
            // A new action needs its own case below: without one, the button would still be null
            // when it is added to the row.
            QPushButton* button = nullptr;
            switch (action) {
            case ProgressAction::checkNow:
                button = kit::pushButton(QStringLiteral("Check with Apple Now"), kit::ControlSize::regular);
                button->setObjectName(QStringLiteral("checkNowButton"));
                kit::markPrimary(*button);
                connect(button, &QPushButton::clicked, this, [this] { checkNow(); });
                break;
            case ProgressAction::continueWaiting:
                button = kit::pushButton(QStringLiteral("Continue Waiting"), kit::ControlSize::large, true);
                button->setObjectName(QStringLiteral("continueWaitingButton"));
                connect(button, &QPushButton::clicked, this, [this] { resumeWaiting(); });
                break;
            case ProgressAction::uploadFiles: {
                button = kit::pushButton(QStringLiteral("Upload Files"), kit::ControlSize::extraLarge, true);
                button->setObjectName(QStringLiteral("uploadFilesButton"));
                connect(button, &QPushButton::clicked, this, [this] { uploadFiles(); });
                // Return presses it anywhere on the screen.
                for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
                    // Return and the keypad's Enter are different keys to Qt, so each gets a
                    // shortcut. The button owns them, so they go when it is deleted and can't
                    // start an upload from a row without it.
                    auto* shortcut = new QShortcut(QKeySequence(key), button);
                    shortcut->setContext(Qt::WindowShortcut);
                    connect(shortcut, &QShortcut::activated, this, [this] { uploadFiles(); });
                }
                break;
            }
            case ProgressAction::detailsToggle:
                button = kit::linkButton(kit::qs(state.detailsToggleTitle), kit::Tone::secondaryLabel, 13);
                button->setObjectName(QStringLiteral("detailsToggle"));
                connect(button, &QPushButton::clicked, this, [this] { toggleDetails(); });
                break;
            }
            actionsLayout_->addWidget(button);
        }
    }

    cancelButton_->setVisible(!state.cancelHidden);
    // The comparison uses the title as actionTitle gives it, the form the button holds. Comparing
    // the raw title could find a difference at every render and set the same text again.
    if (cancelButton_->text() != kit::actionTitle(kit::qs(state.cancelTitle)))
        cancelButton_->setText(kit::actionTitle(kit::qs(state.cancelTitle)));

    renderDetails(*current, clock);
}

// Closed details return before the live log is read; keep it so, or the loop would render for log
// lines nobody sees.
void ProgressViewController::renderDetails(const ReleaseJob& job, Timestamp clock) {
    detailsHolder_->setVisible(detailsOpen_);
    if (!detailsOpen_)
        return;
    // Built at the first opening and kept from then on; closing just hides the holder. A null
    // stageList_ also stands for a missing detailsLog_, so the two must be made together.
    if (stageList_ == nullptr) {
        auto* list = new QWidget;
        stageList_ = new QVBoxLayout(list);
        stageList_->setContentsMargins(0, 0, 0, 0);
        stageList_->setSpacing(5);
        auto* card = new kit::CardView(list, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("stageList"));
        detailsLog_ = new kit::DetailsTextView(QString(), std::nullopt, 190);
        detailsLog_->setObjectName(QStringLiteral("detailsLog"));
        detailsLayout_->addWidget(card);
        detailsLayout_->addWidget(detailsLog_);
    }
    // Unlike the problem card and the buttons, the rows have no key: they are made afresh at each
    // render while the details are open, as their times depend on the clock.
    screens::clearLayout(*stageList_);
    for (const screens::StageRow& row : screens::stageRows(job, clock)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(screens::symbolLabel(row.symbol, row.symbolTone, 11));
        auto* name = kit::makeLabel(kit::qs(row.title), 12, kit::Weight::regular);
        name->setWordWrap(false);
        screens::setTone(*name, row.titleTone);
        line->addWidget(name);
        line->addStretch(1);
        auto* time = kit::secondaryLabel(kit::qs(row.time), 11.5);
        time->setWordWrap(false);
        QFont digits = time->font();
        digits.setStyleHint(QFont::Monospace);
        time->setFont(digits);
        line->addWidget(time);
        stageList_->addLayout(line);
    }
    // A job without a live log gives an empty list, and the text is then made from the job itself.
    const std::vector<JobLogEntry> live =
        context_.model.liveLogs.read([&](const std::map<Uuid, std::vector<JobLogEntry>>& all) {
            const auto found = all.find(job.id);
            return found == all.end() ? std::vector<JobLogEntry>{} : found->second;
        });
    const QString text = kit::qs(screens::progressDetailsText(job, live, time::toTimestamp(context_.clock.now())));
    // Unchanged text isn't set again, so a render that brings nothing new doesn't disturb someone
    // reading or selecting in the log.
    if (detailsLog_->text() != text)
        detailsLog_->setText(text);
}

// The flag and the emptied key must be set before the new loop is made, since its first render
// already uses both.
void ProgressViewController::toggleDetails() {
    detailsOpen_ = !detailsOpen_;
    renderedActions_.reset();
    // A new loop renders at once and watches what this render reads: the live log only while the details are open.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [this] { render(); });
}

void ProgressViewController::checkNow() {
    if (!job())
        return;
    context_.model.startTask(engineCall(context_.model.env.engine, jobID_, false));
}

void ProgressViewController::resumeWaiting() {
    if (!job())
        return;
    // The callback holds the model and not this screen, because the task may end after the screen
    // has closed. A null error means the call went through, and nothing is shown.
    AppModel* model = &context_.model;
    context_.model.startTask(
        screens::thenReport(engineCall(context_.model.env.engine, jobID_, true), [model](std::exception_ptr error) {
            if (error)
                model->presentError(error);
        }));
}

void ProgressViewController::uploadFiles() {
    // The release recorded for a job carries the job's id.
    context_.model.showUpload(projectID_, jobID_);
}

// Asks before anything is discarded. Without a job, or while the screen is hidden, no question is
// opened.
void ProgressViewController::cancelRelease() {
    const std::optional<ReleaseJob> current = job();
    if (!current || !isVisible())
        return;
    const screens::Confirmation confirmation = screens::cancelConfirmation(*current);
    AlertRequest request;
    request.messageText = confirmation.message;
    request.informativeText = confirmation.informative;
    request.style = AlertStyle::warning;
    // The order matters: the answer's handler takes button 0 as the confirmation, so the
    // confirming button must stay first.
    request.buttons = {{confirmation.confirm, true, false}, {confirmation.keep, false, true}};
    QPointer<ProgressViewController> self(this);
    // The copy outlives this method and is what discardJob receives. If the job moves on while the
    // question is open, the model is still told which state the user was asked about.
    const ReleaseJob asOpened = *current;
    context_.dialogs.alert(request, this, [self, asOpened](AlertAnswer answer) {
        if (!self || answer.button != 0u)
            return;
        self->context_.model.startTask(self->context_.model.discardJob(asOpened));
    });
}

} // namespace qm

/*
 * Shows the steps left after an app is connected (key backup, hook-up code, set-up check) on a
 * page that is rebuilt as a whole. An observation loop calls render, which reads the project, the
 * check and the paste target, reduces them to a key, and swaps in a new page from makePage when
 * the key has changed. The buttons start tasks on the model or ask the coordinator, and changes in
 * the model come back through render. Dialog answers and the background search arrive later, so
 * they hold the sheet by a QPointer and test it first.
 */
#include "Quillmark/UI/Connect/FinishSetupController.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/PasteTargetFinder.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/KeyBackupFile.hpp"
#include "Quillmark/UI/Connect/SheetPieces.hpp"
#include "Quillmark/UI/Connect/SheetTasks.hpp"
#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/CodeSnippetView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Presentation/SheetFitting.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

/// The row of thin pills over the sheet: green for done, accent for the step to do now, faint for the rest.
class SetupProgressBar final : public QWidget {
public:
    // The bar is only painted and has no text, so the accessible name is what tells a screen
    // reader about the progress.
    SetupProgressBar(std::vector<bool> steps, std::optional<std::size_t> current, const QString& label)
        : steps_(std::move(steps)), current_(current) {
        setObjectName(QStringLiteral("setupProgress"));
        setAccessibleName(label);
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double gap = 6;
        const double count = static_cast<double>(steps_.size());
        // The gaps come off before the width is shared: three steps in a width of 564 get (564 - 2
        // * 6) / 3 = 184 each, starting at 0, 190 and 380.
        const double width = (static_cast<double>(this->width()) - gap * (count - 1)) / count;
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            // Done wins over current, and an empty current_ equals no index, so then no pill takes
            // the accent. The palette is asked at each paint, so a changed palette shows with the
            // next one.
            QColor colour = kit::color(kit::Tone::quaternaryLabel, palette());
            if (steps_[i])
                colour = kit::systemGreen();
            else if (current_ == i)
                colour = kit::color(kit::Tone::accent, palette());
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(static_cast<double>(i) * (width + gap), 0, width, 4), 2, 2);
        }
    }

private:
    std::vector<bool> steps_;
    std::optional<std::size_t> current_;
};

/// A step card: a symbol badge beside a title and a body, then whatever the step adds; emphasised when it is the
/// step to do next. Gives the text column, where a step's buttons go.
kit::CardView* stepCard(const char* objectName, std::string_view symbol, const QColor& tint, const QString& title,
                        const QString& body, bool emphasised, QVBoxLayout** textColumn, QVBoxLayout** cardColumn) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(kit::symbolBadge(symbol, tint, 30), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = kit::makeLabel(title, 14, kit::Weight::semibold);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(titleLabel);
    auto* bodyLabel = kit::secondaryLabel(body, 12.5);
    bodyLabel->setObjectName(QStringLiteral("cardBody"));
    texts->addWidget(bodyLabel);
    row->addLayout(texts, 1);
    column->addLayout(row);

    auto* card = new kit::CardView(content, QMargins(20, 18, 20, 18));
    card->setObjectName(QString::fromLatin1(objectName));
    card->setProperty("emphasised", emphasised);
    if (emphasised) {
        card->setFill(kit::Shade{kit::Tone::accent, 0.09});
        card->setStroke(kit::Shade{kit::Tone::accent, 0.55});
    } else {
        // Cleared explicitly, so a plain card doesn't keep an outline that could be taken for the
        // emphasis.
        card->setStroke(std::nullopt);
    }
    // Either pointer may be null when the caller adds nothing there. The text column sits beside
    // the badge, under the body; the card column starts below the whole row and spans the card's
    // width.
    if (textColumn != nullptr)
        *textColumn = texts;
    if (cardColumn != nullptr)
        *cardColumn = column;
    return card;
}

QWidget* checkRow(const SetupChecker::Item& item) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("checkItem"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* badge = kit::statusBadge(item.passed, 13);
    layout->addWidget(badge, 0, Qt::AlignTop);
    auto* title = kit::makeLabel(kit::qs(item.title), 13, kit::Weight::medium);
    // The title stays on one line, and the width left over goes to the stretch and the detail.
    title->setWordWrap(false);
    layout->addWidget(title, 0, Qt::AlignTop);
    layout->addStretch(1);
    auto* detail = kit::captionLabel(kit::qs(item.detail));
    detail->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(detail, 1, Qt::AlignTop);
    return row;
}

} // namespace

FinishSetupController::FinishSetupController(ScreenContext context, Uuid projectID, QWidget* parent)
    : QDialog(parent), context_(context), projectID_(projectID) {
    setObjectName(QStringLiteral("finishSetup"));
    setWindowTitle(QStringLiteral("Finish Setup"));
    setFixedWidth(620);
    const auto project = context_.model.project(projectID_);
    // Taken once, from the project as it is when the sheet is made. Each render passes the same
    // steps_ on, so later changes to the project don't alter which steps the sheet covers.
    steps_ = FinishSetupSteps::of(project);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(28, 28, 28, 24);

    // The paste target has two levels: the outer optional is empty while the search runs, and the
    // inner one is empty when the search ended without finding a place.
    if (project && steps_.showsHookup) {
        // The sheet and the project are parameters, not captures. A coroutine copies its
        // parameters into its own frame, while captures would stay in `find`, which is gone at the
        // end of this block although the search still runs.
        auto find = [](QPointer<FinishSetupController> sheet, Project searched) -> Task<void> {
            auto search = [searched] { return findPasteTarget(searched); };
            const auto found = co_await background(std::move(search));
            // The sheet may have been destroyed during the search. Where it is still there, the
            // new value changes what render reads, which is how the Open button gets enabled.
            if (sheet)
                sheet->pasteTarget_ = PasteTargetSearch(found);
        };
        pasteTargetSearch_ = context_.model.startTask(find(QPointer(this), *project));
    } else {
        // With no search to wait for, the target is set straight to "ended, nothing found" instead
        // of looking like a search that never ends.
        pasteTarget_ = PasteTargetSearch(std::optional<std::string>());
    }
    // Made last, because render uses the layout, the steps and the paste target set up above.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [sheet = QPointer(this)] {
        if (sheet)
            sheet->render();
    });
}

FinishSetupController::~FinishSetupController() = default;

void FinishSetupController::render() {
    // Parts rebuilt below are read, and reached by Tab, in their places; a focus that went with one moves on.
    const kit::Rebuilding rebuilding(*this);
    const auto project = context_.model.project(projectID_);
    // A project that is no longer in the model leaves the last page standing, as there is nothing
    // to build a new one from.
    if (!project)
        return;
    // A project without an entry counts as idle. The state is copied out, so the rest of render
    // works on one fixed value.
    const SetupCheckState check = context_.model.setupChecks.read([&](const auto& all) {
        const auto found = all.find(projectID_);
        return found == all.end() ? SetupCheckState::idle() : found->second;
    });
    const std::vector<std::string> log = context_.model.setupCheckLogs.read([&](const auto& all) {
        const auto found = all.find(projectID_);
        return found == all.end() ? std::vector<std::string>{} : found->second;
    });
    const PasteTargetSearch target = pasteTarget_.get();
    // The maps hold the checks of other projects too, so a render can come for a change this sheet
    // doesn't show. An equal key then keeps the page, and with it the scroll position and the
    // focus. The log takes part by its length, not its text.
    const std::string key = finishSetupRenderKey(*project, check, log.size(), target);
    if (key == renderedKey_)
        return;
    renderedKey_ = key;
    page_ = finishSetupPage(*project, steps_, check, log, target);
    // The old page is deleted only when control is back in the event loop, so a button of it whose
    // click led here isn't destroyed in the middle of its signal. Until then it is hidden and out
    // of the layout, so the two pages don't show together.
    if (pageWidget_ != nullptr) {
        root_->removeWidget(pageWidget_);
        pageWidget_->hide();
        pageWidget_->deleteLater();
    }
    pageWidget_ = makePage(*project, *page_, check);
    root_->addWidget(pageWidget_);
    // Shown now rather than on the next turn, so the sheet can measure it.
    pageWidget_->show();
    kit::fitSheetToContent(*this);
    // An idle check has no outcome to bring into view, so the sheet stays where it is.
    if (page_->check != FinishSetupPage::CheckSection::idle)
        showCheckSection();
}

void FinishSetupController::showCheckSection() {
    // The check's outcome is what its button was pressed for: where the sheet scrolls, it comes into view instead of
    // staying below the cards, where no control would lead the keyboard to it. Once the new page is laid out.
    QMetaObject::invokeMethod(
        this,
        [this, page = QPointer<QWidget>(pageWidget_)] {
            // Another render may have replaced the page before this queued call runs. Scrolling is
            // then left to the call queued for the newer page.
            if (!page || page != pageWidget_)
                return;
            auto* area = page->findChild<QScrollArea*>();
            QWidget* section = nullptr;
            // The name depends on the state of the check: the card of items, the card of a
            // problem, or the line of text while it runs. The first one found is used.
            for (const char* name : {"checkItems", "checkProblem", "checkText"})
                if (section == nullptr)
                    section = page->findChild<QWidget*>(QString::fromLatin1(name));
            if (area == nullptr || area->widget() == nullptr || section == nullptr)
                return;
            // Measured within the scrolled content, so the result doesn't depend on how far the
            // area is scrolled now.
            const int top = section->mapTo(area->widget(), QPoint(0, 0)).y();
            // Its end in view, or its top where it is taller than the view; never scrolled back up.
            const int wanted = std::min(top, top + section->height() - area->viewport()->height());
            // With 400 in view, a section of height 200 at 500 gives min(500, 300) = 300, which
            // puts its end at the lower edge. One of height 600 gives min(500, 700) = 500, which
            // puts its top at the upper edge.
            if (wanted > area->verticalScrollBar()->value())
                area->verticalScrollBar()->setValue(wanted);
        },
        Qt::QueuedConnection);
}

// Builds the page from top to bottom out of the `page` description; only the problem and the items
// of a finished check come from `check`. The widget is returned without a parent and gets one when
// render adds it to the sheet's layout. Nothing here is updated later: a change in state means a
// new page.
QWidget* FinishSetupController::makePage(const Project& project, const FinishSetupPage& page,
                                         const SetupCheckState& check) {
    // The cards and the check's items scroll when the sheet would be taller than the screen; the buttons stay below.
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("finishSetupPage"));
    auto* pageColumn = new QVBoxLayout(widget);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(16);
    auto* column = kit::scrollingColumn(*pageColumn, QMargins(0, 0, 0, 0), 16);

    column->addWidget(new SetupProgressBar(page.steps, page.currentStep, kit::qs(page.progressLabel)));
    column->addSpacing(2); // 18 after the bar
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    auto* headline = kit::makeLabel(kit::qs(page.headline), 22, kit::Weight::bold);
    headline->setObjectName(QStringLiteral("headline"));
    heading->addWidget(headline);
    auto* subtitle = kit::secondaryLabel(kit::qs(page.subtitle), 13);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    heading->addWidget(subtitle);
    column->addLayout(heading);

    const std::string& app = project.name;
    if (page.backup != FinishSetupPage::BackupCard::none) {
        const bool pending = page.backup == FinishSetupPage::BackupCard::pending;
        // Filled in by stepCard and used only while the backup is pending, when the buttons go
        // under the card's text.
        QVBoxLayout* texts = nullptr;
        auto* card = stepCard(
            "backupCard", pending ? "key.fill" : "checkmark",
            pending ? QColor::fromRgbF(0.95f, 0.75f, 0.1f) : kit::systemGreen(),
            pending ? QStringLiteral("Save a backup of your update key") : QStringLiteral("Update key backed up"),
            kit::qs(text::sentence("If this key is lost, people who already have {} can't get another update. Keep "
                                   "the backup in your password manager.",
                                   app)),
            page.backupEmphasised, &texts, nullptr);
        if (pending) {
            auto* buttons = new QHBoxLayout;
            buttons->setContentsMargins(0, 12, 0, 0);
            buttons->setSpacing(12);
            auto* save = kit::pushButton(QStringLiteral("Save Backup\u2026"), kit::ControlSize::regular, true);
            save->setObjectName(QStringLiteral("saveBackup"));
            QObject::connect(save, &QPushButton::clicked, this, &FinishSetupController::saveBackup);
            buttons->addWidget(save);
            auto* skip = connect::linkButton(QStringLiteral("Skip"), kit::Tone::secondaryLabel, 12, "skipBackup");
            QObject::connect(skip, &QPushButton::clicked, this, &FinishSetupController::skipBackup);
            buttons->addWidget(skip);
            buttons->addStretch(1);
            texts->addLayout(buttons);
        }
        column->addWidget(card);
    }

    if (page.hookup == FinishSetupPage::HookupCard::done) {
        column->addWidget(stepCard("hookupCard", "checkmark", kit::systemGreen(), kit::qs(page.hookupTitle),
                                   kit::qs(page.hookupBody), false, nullptr, nullptr));
    } else if (page.hookup == FinishSetupPage::HookupCard::todo) {
        // The snippets need the card's full column rather than the text column, and are indented
        // by hand to line up with the text.
        QVBoxLayout* cardColumn = nullptr;
        auto* card =
            stepCard("hookupCard", "menubar.rectangle", palette().color(QPalette::Highlight), kit::qs(page.hookupTitle),
                     kit::qs(page.hookupBody), page.hookupEmphasised, nullptr, &cardColumn);
        auto* snippets = new QVBoxLayout;
        snippets->setContentsMargins(30 + 12, 0, 0, 0); // lined up with the text, past the badge
        snippets->setSpacing(6);
        for (std::size_t i = 0; i < page.snippets.size(); ++i) {
            snippets->addWidget(kit::captionLabel(kit::qs(page.snippets[i].placement)));
            // Every snippet after the first gets the "second line" title, so the titles suit a
            // list of at most two.
            auto* code = new kit::CodeSnippetView(
                page.snippets[i].code, i == 0 ? QStringLiteral("Copy first line") : QStringLiteral("Copy second line"),
                context_.workspace, context_.scheduler);
            code->setObjectName(QStringLiteral("snippet"));
            snippets->addWidget(code);
        }
        auto* open = kit::pushButton(kit::qs(page.openTargetTitle), kit::ControlSize::regular);
        open->setObjectName(QStringLiteral("openPasteTarget"));
        // Enabled as soon as the search has ended, even if it found nothing, since openPasteTarget
        // then opens the project itself. The target is part of the render key, so the end of the
        // search rebuilds this button.
        open->setEnabled(pasteTarget_.get().has_value());
        QObject::connect(open, &QPushButton::clicked, this, &FinishSetupController::openPasteTarget);
        snippets->addWidget(open, 0, Qt::AlignLeft);
        cardColumn->addLayout(snippets);
        column->addWidget(card);
    }

    switch (page.check) {
    case FinishSetupPage::CheckSection::idle:
    // Idle and running share one row of a mark and a text. Only the mark and the text size differ:
    // a still circle, or a spinner while the check runs.
    case FinishSetupPage::CheckSection::running: {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (page.check == FinishSetupPage::CheckSection::idle) {
            auto* symbol = new QLabel;
            symbol->setPixmap(kit::symbolPixmap("circle", kit::color(kit::Tone::tertiaryLabel, palette()), 13,
                                                qApp->devicePixelRatio()));
            row->addWidget(symbol);
        } else {
            row->addWidget(new kit::Spinner(14));
        }
        auto* text =
            kit::secondaryLabel(kit::qs(page.checkText), page.check == FinishSetupPage::CheckSection::idle ? 12.5 : 13);
        text->setObjectName(QStringLiteral("checkText"));
        row->addWidget(text, 1);
        column->addLayout(row);
        break;
    }
    case FinishSetupPage::CheckSection::problem: {
        // Neither the result nor its problem is tested here: the page may choose this section only
        // when the check holds both.
        auto* card = new kit::ProblemCardView(*check.result->problem, true);
        card->setObjectName(QStringLiteral("checkProblem"));
        card->onAction = [this](Problem::Action action) {
            // The problem is read again at the press instead of being captured with the card, so
            // the coordinator gets the current one, or none if the check's result has gone since.
            const auto current = context_.model.setupChecks.read([&](const auto& all) {
                const auto found = all.find(projectID_);
                return found == all.end() || !found->second.result ? std::optional<Problem>()
                                                                   : found->second.result->problem;
            });
            context_.coordinator.perform(action, current, projectID_, std::nullopt);
        };
        column->addWidget(card);
        break;
    }
    case FinishSetupPage::CheckSection::items: {
        auto* content = new QWidget;
        auto* items = new QVBoxLayout(content);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(12);
        // As with the problem, the page may choose this section only for a check that has a
        // result.
        for (const auto& item : check.result->items)
            items->addWidget(checkRow(item));
        // The closing line goes inside the same card, below the rows, and only when everything
        // passed. Otherwise the rows alone show what is missing.
        if (page.allPassed) {
            auto* ready = new QHBoxLayout;
            ready->setSpacing(8);
            ready->addWidget(kit::statusBadge(true, 15));
            ready->addWidget(
                kit::makeLabel(kit::qs(text::sentence("{} is ready to release", app)), 14, kit::Weight::semibold), 1);
            items->addLayout(ready);
        }
        auto* card = new kit::CardView(content, QMargins(20, 18, 20, 18));
        card->setObjectName(QStringLiteral("checkItems"));
        column->addWidget(card);
        break;
    }
    }

    pageColumn->addWidget(connect::separatorLine());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Once everything has passed there is nothing left to run, so Done takes the place of both
    // Finish Later and the check button. Done and Finish Later lead to the same slot, which just
    // closes the sheet.
    if (page.allPassed) {
        buttons->addStretch(1);
        auto* done = connect::defaultButton(QStringLiteral("Done"), "done");
        QObject::connect(done, &QPushButton::clicked, this, &FinishSetupController::finishLater);
        buttons->addWidget(done);
    } else {
        auto* later = connect::linkButton(QStringLiteral("Finish Later"), kit::Tone::secondaryLabel, 13, "finishLater");
        QObject::connect(later, &QPushButton::clicked, this, &FinishSetupController::finishLater);
        buttons->addWidget(later);
        buttons->addStretch(1);
        auto* checkButton = connect::defaultButton(kit::qs(page.checkButtonTitle), "runCheck");
        checkButton->setEnabled(page.checkEnabled);
        // The tooltip is optional and goes on whether or not the button is enabled, so it can also
        // explain a disabled one.
        if (page.checkToolTip)
            checkButton->setToolTip(kit::plainToolTip(kit::qs(*page.checkToolTip)));
        QObject::connect(checkButton, &QPushButton::clicked, this, &FinishSetupController::runCheck);
        buttons->addWidget(checkButton);
    }
    pageColumn->addLayout(buttons);
    return widget;
}

// Reached from the Save Backup button and from the same choice in skipBackup's alert. It only
// opens the panel; the key is saved in the callback, once a file has been chosen.
void FinishSetupController::saveBackup() {
    const auto project = context_.model.project(projectID_);
    if (!project || window() == nullptr)
        return;
    SavePanelRequest request;
    request.message = text::sentence(
        "This file is the private key that signs {}'s updates. Store it somewhere safe, like your password manager.",
        project->name);
    request.proposedName = keyBackupFileName(project->name);
    request.kind = "keyBackup";
    request.extension = "txt";
    context_.dialogs.savePanel(request, this, [sheet = QPointer(this)](std::optional<std::filesystem::path> file) {
        // No file means that no place was chosen, so nothing is written and the backup stays
        // pending.
        if (!file || !sheet)
            return;
        AppModel& model = sheet->context_.model;
        // The work gets the model, the project's ID and the path, and none of the sheet's widgets,
        // so it doesn't depend on the page that is showing.
        model.startTask(connect::showingErrors(model, model.saveKeyBackup(sheet->projectID_, *file)));
    });
}

void FinishSetupController::skipBackup() {
    AlertRequest request;
    request.messageText = "Skip the backup?";
    request.informativeText = "If you lose this Mac's Keychain without a backup, people who already have the app "
                              "can't get another update. You can back it up later in Settings.";
    // The order matters: the answer below is an index into this list, 0 for saving and 1 for
    // skipping.
    request.buttons = {AlertButton{"Save Backup\u2026"}, AlertButton{"Skip"}};
    context_.dialogs.alert(request, this, [sheet = QPointer(this)](AlertAnswer answer) {
        // An alert that ends without a button changes nothing, so the backup counts as skipped
        // only after an explicit Skip.
        if (!sheet || !answer.button)
            return;
        if (*answer.button == 0) {
            sheet->saveBackup();
            return;
        }
        AppModel& model = sheet->context_.model;
        model.startTask(model.skipKeyBackup(sheet->projectID_));
    });
}

void FinishSetupController::openPasteTarget() {
    const auto project = context_.model.project(projectID_);
    if (!project)
        return;
    const auto target = pasteTarget_.get();
    // Flattens the two levels: a search still running and one that found nothing both give no
    // path, and the project's container is opened instead.
    const std::optional<std::string> found = target ? *target : std::nullopt;
    context_.coordinator.openInXcode(found ? std::filesystem::path(*found) : project->containerURL(), std::nullopt);
}

// Doesn't touch the page. The check's progress and result arrive through the model's setupChecks,
// which render reads.
void FinishSetupController::runCheck() {
    context_.model.startTask(context_.model.runSetupCheck(projectID_));
}

// Closes the sheet for both Done and Finish Later. It records nothing, so a step that is still
// open stays as the model has it.
void FinishSetupController::finishLater() {
    accept();
}

void FinishSetupController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Fitted again when the sheet is shown, besides the fit after each rebuild, because the sheet
    // may have been measured before it was on a screen.
    kit::fitSheetToContent(*this);
}

} // namespace qm

/*
 * Shows a spinner while the project is read in the background, then replaces it with a page of
 * step cards. Each read runs from reload through the reloading coroutine to render, which throws
 * the old page away and builds a new one from load_. The copy buttons read load_ as well, and a
 * newly created key is put there before another reload. Coroutines outlast the calls that start
 * them, so they watch the sheet through a QPointer and check it after waiting. Asking for the
 * setup check closes this dialog and hands over to another sheet.
 */
#include "Quillmark/UI/Connect/InstructionsController.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/SheetPieces.hpp"
#include "Quillmark/UI/Connect/SheetTasks.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/CodeSnippetView.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

InstructionsController::InstructionsController(ScreenContext context, Uuid projectID, QWidget* parent)
    : QDialog(parent), context_(context), projectID_(projectID) {
    setObjectName(QStringLiteral("setUpByHand"));
    setWindowTitle(QStringLiteral("Set Up by Hand"));
    setFixedSize(680, 640);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    page_ = new QWidget;
    auto* waiting = new QVBoxLayout(page_);
    waiting->addStretch(1);
    auto* spinner = new kit::Spinner(24);
    spinner->setObjectName(QStringLiteral("loading"));
    waiting->addWidget(spinner, 0, Qt::AlignCenter);
    waiting->addStretch(1);
    root_->addWidget(page_);
    // Comes last because render replaces page_ inside root_, so both must exist before a read can
    // end.
    reload();
}

void InstructionsController::reload() {
    // createKey reaches this from a task of its own, so replacing reading_ there does not replace
    // the coroutine that is making the call.
    reading_ = context_.model.startTask(reloading());
}

Task<void> InstructionsController::reloading() {
    // The sheet may be destroyed during the wait. The model and the id are therefore taken into
    // locals first, and members are touched afterwards only once the pointer has been checked.
    QPointer sheet(this);
    AppModel& model = context_.model;
    const Uuid id = projectID_;
    const auto load = co_await loadInstructions(model, id, load_);
    if (!sheet || !load)
        co_return;
    // Looked up after the wait, since the project may have been removed meanwhile. In that case
    // the page on screen stays as it is.
    const auto project = model.project(id);
    if (!project)
        co_return;
    // Must be stored before rendering, because render takes the steps and the key from load_, not
    // from an argument.
    sheet->load_ = *load;
    sheet->render(*project);
}

void InstructionsController::render(const Project& project) {
    rendered_ = true;
    root_->removeWidget(page_);
    // deleteLater leaves the old page alive until the event loop gets to it, so it is hidden now
    // to keep it from showing along with the new one.
    page_->hide();
    page_->deleteLater();
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("instructionsPage"));
    auto* pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(0, 0, 0, 20);
    pageLayout->setSpacing(14);

    const std::string& app = project.name;
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(26, 26, 26, 10);
    columnLayout->setSpacing(14);
    auto* title = kit::titleLabel(kit::qs(text::sentence("Set up {} by hand", app)));
    title->setObjectName(QStringLiteral("instructionsTitle"));
    columnLayout->addWidget(title);
    columnLayout->addWidget(kit::secondaryLabel(kit::qs(text::sentence("Each step below is what Set Up would have "
                                                                       "done. When you're done, Check My Setup builds "
                                                                       "{} once to confirm it.",
                                                                       app)),
                                                13));
    // A project that couldn't be read only adds this notice; whatever steps the load holds are
    // still shown below it.
    if (!load_.inspected) {
        auto* notice = kit::makeLabel(QStringLiteral("Quillmark couldn't read the project again. Open it in Xcode to "
                                                     "check it still builds."),
                                      12, kit::Weight::regular);
        notice->setObjectName(QStringLiteral("unreadable"));
        kit::setTextTone(*notice, kit::Tone::red);
        columnLayout->addWidget(notice);
    }

    // Cards and steps are paired by index, so instructionCards must keep the order of the steps
    // and return no more cards than there are steps.
    const auto cards = instructionCards(load_.steps, load_.publicKey);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& card = cards[i];
        const auto& step = load_.steps[i];
        auto* content = new QWidget;
        auto* cardLayout = new QVBoxLayout(content);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->setSpacing(6);
        auto* heading = kit::makeLabel(kit::qs(card.heading), 14, kit::Weight::semibold);
        heading->setObjectName(QStringLiteral("stepHeading"));
        cardLayout->addWidget(heading);
        cardLayout->addWidget(kit::secondaryLabel(kit::qs(card.detail), 12.5));
        // Both the block and the line form dereference step.code unchecked, so a card may ask for
        // either only when its step has code.
        if (card.code == InstructionCard::Code::block) {
            auto* code = new kit::DetailsTextView(kit::qs(*step.code), std::nullopt, card.codeHeight);
            code->setObjectName(QStringLiteral("stepCode"));
            cardLayout->addWidget(code);
            auto* copy = connect::plainButton(QStringLiteral("Copy Code"), "copyCode");
            copy->setProperty("step", static_cast<int>(i));
            // Captures the index, not the code: copyStep looks the text up in load_ at the moment
            // of the click.
            QObject::connect(copy, &QPushButton::clicked, this, [this, i] { copyStep(i); });
            cardLayout->addWidget(copy, 0, Qt::AlignLeft);
        } else if (card.code == InstructionCard::Code::line) {
            auto* code =
                new kit::CodeSnippetView(*step.code, QStringLiteral("Copy"), context_.workspace, context_.scheduler);
            code->setObjectName(QStringLiteral("stepSnippet"));
            cardLayout->addWidget(code);
        }
        if (card.createKey) {
            auto* create = connect::plainButton(QStringLiteral("Create Key"), "createKey");
            // Covers a page built while a key is still being made; createKey itself also turns
            // away a second call.
            create->setEnabled(!creatingKey_);
            QObject::connect(create, &QPushButton::clicked, this, &InstructionsController::createKey);
            cardLayout->addWidget(create, 0, Qt::AlignLeft);
        }
        auto* cardView = new kit::CardView(content, QMargins(20, 18, 20, 18));
        cardView->setObjectName(QStringLiteral("stepCard"));
        columnLayout->addWidget(cardView);
    }
    columnLayout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    pageLayout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(26, 0, 26, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* later = connect::cancelButton(QStringLiteral("Finish Later"), "finishLater");
    QObject::connect(later, &QPushButton::clicked, this, &InstructionsController::closeSheet);
    buttons->addWidget(later);
    auto* check = connect::defaultButton(QStringLiteral("Check My Setup"), "checkSetup");
    QObject::connect(check, &QPushButton::clicked, this, &InstructionsController::checkSetup);
    buttons->addWidget(check);
    pageLayout->addLayout(buttons);
    root_->addWidget(page_);
    page_->show();
}

// An index past the end, or a step without code, leaves the clipboard alone.
void InstructionsController::copyStep(std::size_t index) {
    if (index < load_.steps.size() && load_.steps[index].code)
        context_.workspace.copyToClipboard(*load_.steps[index].code);
}

void InstructionsController::createKey() {
    if (creatingKey_ || !context_.model.project(projectID_))
        return;
    creatingKey_ = true;
    // The lambda captures nothing on purpose of lifetime: its closure is gone when createKey
    // returns, while the coroutine may still be waiting. Parameters live in the coroutine's own
    // frame instead. The model is passed by reference, so it must outlive the task.
    auto create = [](QPointer<InstructionsController> sheet, AppModel& model, Uuid id) -> Task<void> {
        std::exception_ptr failure;
        std::optional<std::string> key;
        try {
            key = co_await createUpdateKey(model, id);
        } catch (...) {
            // The exception is kept rather than handled here, so that success and failure both
            // pass the line that clears creatingKey_. Otherwise a failed attempt would block every
            // later one.
            failure = std::current_exception();
        }
        if (sheet)
            sheet->creatingKey_ = false;
        // Comes before the check for a closed sheet, as the error goes to the model and needs no
        // sheet.
        if (failure) {
            model.presentError(failure);
            co_return;
        }
        if (!sheet)
            co_return;
        // Set first, so the reload starts from a load that already has the key.
        sheet->load_.publicKey = key;
        sheet->reload();
    };
    context_.model.startTask(create(QPointer(this), context_.model, projectID_));
}

void InstructionsController::checkSetup() {
    // The queued call uses qApp as its context object and holds copies of the context and the id.
    // With this sheet as the context, Qt would drop the call if the sheet were destroyed first.
    accept();
    // The coordinator replaces this sheet; that happens once this call has returned.
    QMetaObject::invokeMethod(
        qApp,
        [context = context_, id = projectID_] {
            // The new sheet goes up before the check starts; it follows the model, so it can show
            // the run from its beginning.
            context.coordinator.presentSheet(std::make_unique<FinishSetupController>(context, id));
            context.model.startTask(context.model.runSetupCheck(id));
        },
        Qt::QueuedConnection);
}

// Ends with the accepted result, just as checkSetup does, so the dialog's result doesn't tell the
// two apart.
void InstructionsController::closeSheet() {
    accept();
}

} // namespace qm

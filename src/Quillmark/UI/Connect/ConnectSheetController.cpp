/*
 * Shows one connect session as a dialog whose single page follows the session's phase. An
 * observation loop runs render, which builds a new page when the phase differs from the last one
 * drawn and otherwise refreshes the live widgets of the setup page. Button handlers start work on
 * the session or edit its values, and the next page comes from the phase that results. Closing by
 * accept or reject ends in done, which marks the sheet as closing and cleans up; follow-up screens
 * are queued on the application so they open after that call has returned. Coroutines share
 * ownership of the session but hold the sheet weakly, since it can go before they finish.
 */
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/Connect/ConnectSheetState.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/InstructionsController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Connect/SheetPieces.hpp"
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

using Kind = ConnectSession::Phase::Kind;

namespace {

// The margins are zero because the sheet's own container layout already supplies the outer ones,
// and Qt's default margins would inset every page a second time. Passing the widget to the
// layout's constructor installs the layout on it, so the widget owns the column.
QVBoxLayout* pageColumn(QWidget* page, int spacing) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

/// A row of buttons pushed to the trailing edge (`spaceAt`: where the flexible space stands).
QHBoxLayout* buttonRow(int spacing) {
    // The row comes back empty and without a parent. Callers place the flexible space themselves,
    // and the column that takes the row through addLayout then owns it.
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    return row;
}

// The pixmap is drawn at the application's device pixel ratio to stay sharp on high-density
// screens. The fixed size policy leaves the spare width of a row to the text beside the symbol.
QLabel* symbolLabel(std::string_view symbol, const QColor& tint, double points) {
    auto* label = new QLabel;
    label->setPixmap(kit::symbolPixmap(symbol, tint, points, qApp->devicePixelRatio()));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

ConnectSheetController::ConnectSheetController(ScreenContext context, std::shared_ptr<ConnectSession> session,
                                               QWidget* parent)
    : QDialog(parent), context_(context), session_(std::move(session)) {
    setObjectName(QStringLiteral("connectSheet"));
    setWindowTitle(QStringLiteral("Connect an App"));
    // Only the height follows the content. With 28 points of margin on each side, a page gets 580
    // - 56 = 524 points of width, which is what its wrapped labels are measured against.
    setFixedWidth(580);
    container_ = new QVBoxLayout(this);
    container_->setContentsMargins(28, 28, 28, 24);
    // No handler in this class calls render itself, so page changes depend on this loop. The weak
    // pointer makes a run that comes after the sheet is gone do nothing.
    observation_ = std::make_unique<ObservationLoop>(context_.mainQueue, [sheet = QPointer(this)] {
        if (sheet)
            sheet->render();
    });
}

ConnectSheetController::~ConnectSheetController() = default;

void ConnectSheetController::render() {
    // Parts rebuilt below are read, and reached by Tab, in their places; a focus that went with one moves on.
    const kit::Rebuilding rebuilding(*this);
    // Once done has run, a late phase change must not build a page, or follow up a second time, in
    // a sheet that is on its way out.
    if (closing_)
        return;
    const auto phase = session_->phase.get();
    // An equal phase keeps the page's widgets, so a new plan, address problem or apply error
    // reaches the setup page without costing the upload field its focus, cursor or undo history.
    if (renderedPhase_ == phase) {
        refresh();
        return;
    }
    // Recorded before the page is built, so a later run with the same phase takes the refresh path
    // above instead of building the page again.
    renderedPhase_ = phase;
    buildPage(phase);
    // buildPage may have closed the sheet instead of installing a page; done has then set
    // closing_, and there is nothing left to measure or refresh.
    if (!closing_) {
        kit::fitSheetToContent(*this);
        refresh();
    }
}

// Swaps the one visible page and takes over the new widget: adding it to the container layout
// makes the sheet its parent. page_ is null just before the first page.
void ConnectSheetController::installPage(QWidget* page) {
    if (page_ != nullptr) {
        // Out of the layout at once, so the sheet measures only the new page.
        container_->removeWidget(page_);
        page_->hide();
        // Deletion waits for the event loop, so a widget on the old page that is still delivering
        // a signal can finish first.
        page_->deleteLater();
    }
    page_ = page;
    container_->addWidget(page_);
    // Shown now rather than on the next turn, so the sheet can measure it.
    page_->show();
}

void ConnectSheetController::buildPage(const ConnectSession::Phase& phase) {
    // refresh takes a non-null urlField_ as the sign that the setup page is up. The other pointers
    // to that page's widgets are not cleared here, so this one has to be null before a different
    // page replaces it; makeSetupPage sets it again.
    urlField_ = nullptr;
    // A fresh setup page starts with its button free, even if the press that led to this phase has
    // not yet returned to clear the flag.
    setUpPressed_ = false;
    // The inspection is consulted along with the phase, but render compares phases alone. A new
    // inspection under an unchanged phase therefore doesn't bring another page.
    switch (connectPageFor(phase, session_->inspection.get())) {
    case ConnectPage::progress:
        installPage(makeProgressPage(phase));
        break;
    case ConnectPage::chooseScheme:
        installPage(makeSchemePage(phase));
        break;
    case ConnectPage::failure:
        installPage(makeFailurePage(phase));
        break;
    case ConnectPage::alreadyConnected:
        installPage(makeAlreadyConnectedPage(phase));
        break;
    case ConnectPage::byHand:
        installPage(makeByHandPage());
        break;
    case ConnectPage::setup:
        installPage(makeSetupPage());
        break;
    // A blank widget is still installed, so the page of the previous phase doesn't stay on screen.
    case ConnectPage::empty: {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("emptyPage"));
        installPage(empty);
        break;
    }
    // No page is installed: the old one stays until the sheet has closed. The project is
    // dereferenced unchecked, so connectPageFor may answer closed just for a phase that carries
    // one.
    case ConnectPage::closed:
        closeAndFollowUp(*phase.project);
        break;
    }
}

QWidget* ConnectSheetController::makeHeader(const QString& title, const QString& subtitle) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new kit::AppIconView(52);
    // The icon view displays a Project, and the app has no record yet at this point, so a
    // temporary one carries the name and, once the project has been read, the icon path.
    Project shown;
    shown.name = session_->displayName();
    if (const auto inspection = session_->inspection.get())
        shown.appIconPath = inspection->appIconPath;
    icon->display(shown);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = kit::titleLabel(title);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    texts->addWidget(titleLabel);
    auto* subtitleLabel = kit::secondaryLabel(subtitle, 13);
    subtitleLabel->setObjectName(QStringLiteral("pageSubtitle"));
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    return header;
}

QWidget* ConnectSheetController::makeProgressPage(const ConnectSession::Phase& phase) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("progressPage"));
    auto* column = pageColumn(page, 24);
    // The words come from the phase kind. Two phases that both show progress still get a page
    // each, because render compares phases and not the kind of page.
    const auto texts = connectProgressTexts(phase.kind, session_->displayName());
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new kit::Spinner(20), 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    auto* heading = kit::headingLabel(kit::qs(texts.heading));
    heading->setObjectName(QStringLiteral("progressHeading"));
    words->addWidget(heading);
    words->addWidget(kit::secondaryLabel(kit::qs(texts.text), 13));
    row->addLayout(words, 1);
    column->addLayout(row);
    auto* buttons = buttonRow(10);
    buttons->addWidget(connect::flexibleSpace(), 1);
    auto* cancelButton = connect::cancelButton(QStringLiteral("Cancel"), "cancel");
    QObject::connect(cancelButton, &QPushButton::clicked, this, &ConnectSheetController::cancel);
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);
    return page;
}

// Offers the schemes the phase carries. Qt makes the first item added to an empty combo box the
// current one, so pressing Continue without touching the list picks the first scheme.
QWidget* ConnectSheetController::makeSchemePage(const ConnectSession::Phase& phase) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("schemePage"));
    auto* column = pageColumn(page, 20);
    column->addWidget(makeHeader(QStringLiteral("Which app should Quillmark release?"),
                                 QStringLiteral("This project has more than one app. Choose the one you ship with "
                                                "Sparkle.")));
    auto* schemes = new QComboBox;
    // chooseScheme finds the box by this name, so the two strings must stay the same.
    schemes->setObjectName(QStringLiteral("scheme"));
    for (const auto& scheme : phase.schemes)
        schemes->addItem(kit::qs(scheme));
    column->addWidget(schemes);
    auto* buttons = buttonRow(10);
    buttons->addWidget(connect::flexibleSpace(), 1);
    auto* cancelButton = connect::cancelButton(QStringLiteral("Cancel"), "cancel");
    QObject::connect(cancelButton, &QPushButton::clicked, this, &ConnectSheetController::cancel);
    buttons->addWidget(cancelButton);
    auto* next = connect::defaultButton(QStringLiteral("Continue"), "continue");
    QObject::connect(next, &QPushButton::clicked, this, &ConnectSheetController::chooseScheme);
    buttons->addWidget(next);
    column->addLayout(buttons);
    return page;
}

// Close takes the same route as the Cancel buttons on other pages: reject, and from there the
// cleanup in done.
QWidget* ConnectSheetController::makeFailurePage(const ConnectSession::Phase& phase) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("failurePage"));
    auto* column = pageColumn(page, 18);
    auto* card = new kit::ProblemCardView(connectFailureProblem(phase), true);
    card->setObjectName(QStringLiteral("failure"));
    column->addWidget(card);
    auto* buttons = buttonRow(10);
    buttons->addWidget(connect::flexibleSpace(), 1);
    auto* close = connect::cancelButton(QStringLiteral("Close"), "close");
    QObject::connect(close, &QPushButton::clicked, this, &ConnectSheetController::cancel);
    buttons->addWidget(close);
    column->addLayout(buttons);
    return page;
}

QWidget* ConnectSheetController::makeAlreadyConnectedPage(const ConnectSession::Phase& phase) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("alreadyConnectedPage"));
    auto* column = pageColumn(page, 20);
    // The record may have been removed since the phase was set. The page then falls back to the
    // session's display name and an icon made from the name alone. The phase itself must carry a
    // project ID.
    const auto existing = context_.model.project(*phase.project);
    const QString name = kit::qs(existing ? existing->name : session_->displayName());

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new kit::AppIconView(52);
    if (existing) {
        icon->display(*existing);
    } else {
        Project shown;
        shown.name = name.toStdString();
        icon->display(shown);
    }
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = kit::titleLabel(kit::qs(text::sentence("{} is already in Quillmark", name.toStdString())));
    title->setObjectName(QStringLiteral("pageTitle"));
    texts->addWidget(title);
    texts->addWidget(kit::secondaryLabel(QStringLiteral("Each app is connected once. To build it with a different "
                                                        "scheme or configuration, change them in its settings."),
                                         13));
    header->addLayout(texts, 1);
    column->addLayout(header);

    // The section is left out, heading included, when the project builds no other app.
    if (!phase.otherApps.empty()) {
        auto* others = new QVBoxLayout;
        others->setSpacing(8);
        auto* label = kit::makeLabel(QStringLiteral("This project also builds"), 13, kit::Weight::semibold);
        label->setForegroundRole(QPalette::PlaceholderText);
        others->addWidget(label);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < phase.otherApps.size(); ++i) {
            const auto& other = phase.otherApps[i];
            // Lines stand between rows only: three apps get two lines, a single app gets none.
            if (i > 0)
                rows->addWidget(connect::separatorLine());
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* words = new QVBoxLayout;
            words->setSpacing(1);
            words->addWidget(kit::makeLabel(kit::qs(other.name), 13, kit::Weight::semibold));
            words->addWidget(kit::captionLabel(kit::qs(otherAppCaption(other))));
            row->addLayout(words, 1);
            auto* connectButton = connect::plainButton(QStringLiteral("Connect"), "connectOther");
            connectButton->setProperty("index", static_cast<int>(i));
            // The buttons in this list all show the same word, so the spoken name adds the app to
            // tell them apart.
            connectButton->setAccessibleName(kit::qs(text::sentence("Connect {}", other.name)));
            // The index is captured by value and refers to the phase this page was built from.
            // connectOther checks it again against the phase at the time of the click.
            QObject::connect(connectButton, &QPushButton::clicked, this, [this, i] { connectOther(i); });
            row->addWidget(connectButton, 0, Qt::AlignVCenter);
            rows->addLayout(row);
        }
        auto* card = new kit::CardView(list, QMargins(14, 10, 12, 10));
        card->setObjectName(QStringLiteral("otherApps"));
        others->addWidget(card);
        column->addLayout(others);
    }

    auto* buttons = buttonRow(10);
    buttons->addWidget(connect::flexibleSpace(), 1);
    auto* cancelButton = connect::cancelButton(QStringLiteral("Cancel"), "cancel");
    QObject::connect(cancelButton, &QPushButton::clicked, this, &ConnectSheetController::cancel);
    buttons->addWidget(cancelButton);
    auto* settings = connect::defaultButton(QStringLiteral("Open App Settings"), "openAppSettings");
    QObject::connect(settings, &QPushButton::clicked, this, &ConnectSheetController::openExistingSettings);
    buttons->addWidget(settings);
    column->addLayout(buttons);
    return page;
}

QWidget* ConnectSheetController::makeByHandPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("byHandPage"));
    auto* column = pageColumn(page, 18);
    // Both the inspection and its app are dereferenced unchecked here, so connectPageFor must
    // choose this page only when both exist. The reason may be absent and then becomes an empty
    // string.
    const auto inspection = *session_->inspection.get();
    auto* card = new kit::ProblemCardView(
        byHandProblem(inspection.app->productName, inspection.instructionsOnlyReason.value_or("")), true);
    card->setObjectName(QStringLiteral("byHand"));
    // The action is ignored: whichever one the card reports leads to connecting by hand. The
    // pointer is weak because the callback is stored in the card.
    card->onAction = [sheet = QPointer(this)](Problem::Action) {
        if (sheet)
            sheet->doItMyselfTapped();
    };
    column->addWidget(card);
    auto* buttons = buttonRow(10);
    buttons->addWidget(connect::flexibleSpace(), 1);
    auto* cancelButton = connect::cancelButton(QStringLiteral("Cancel"), "cancel");
    QObject::connect(cancelButton, &QPushButton::clicked, this, &ConnectSheetController::cancel);
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);
    return page;
}

// Builds the page and leaves its changing parts blank or hidden; refresh, which render calls right
// after the page is installed, fills them in. Every widget refresh touches must therefore be
// created here. The inspection and its app must exist, as both are dereferenced unchecked.
QWidget* ConnectSheetController::makeSetupPage() {
    const auto inspection = *session_->inspection.get();
    // Refers into the local copy above, so it lasts for this call. None of the handlers connected
    // below may capture it.
    const AppTargetInfo& app = *inspection.app;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("setupPage"));
    auto* column = pageColumn(page, 18);

    column->addWidget(makeHeader(kit::qs(text::sentence("{} is almost ready", app.productName)),
                                 kit::qs(setupSubtitle(inspection.sparkle.presence))));

    auto* steps = new QWidget;
    steps->setObjectName(QStringLiteral("setupSteps"));
    auto* stepsLayout = pageColumn(steps, 12);
    auto* stepsLabel = kit::makeLabel(QStringLiteral("Quillmark will set up"), 12, kit::Weight::semibold);
    stepsLabel->setForegroundRole(QPalette::PlaceholderText);
    stepsLayout->addWidget(stepsLabel);
    // The rows are made from the plan held when the page is built. refresh updates the review link
    // for a later plan but leaves these rows alone. Numbering starts at 1, so step index 0 gets
    // badge 1.
    if (const auto plan = session_->plan.get())
        for (std::size_t i = 0; i < plan->steps.size(); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            row->addWidget(kit::stepNumberBadge(static_cast<int>(i + 1), false), 0, Qt::AlignTop);
            auto* words = new QVBoxLayout;
            words->setSpacing(1);
            auto* title = kit::makeLabel(kit::qs(plan->steps[i].title), 13.5, kit::Weight::semibold);
            title->setObjectName(QStringLiteral("stepTitle"));
            words->addWidget(title);
            words->addWidget(kit::secondaryLabel(kit::qs(plan->steps[i].detail), 12.5));
            row->addLayout(words, 1);
            stepsLayout->addLayout(row);
        }
    stepsStack_ = steps;
    column->addWidget(steps);

    auto* upload = new QWidget;
    auto* uploadLayout = pageColumn(upload, 8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(kit::makeLabel(QStringLiteral("Where will you upload updates?"), 14, kit::Weight::semibold), 1);
    auto* cloudflare =
        connect::linkButton(QStringLiteral("Set Up on Cloudflare\u2026"), kit::Tone::accent, 12.5, "setUpOnCloudflare");
    QObject::connect(cloudflare, &QPushButton::clicked, this, &ConnectSheetController::setUpOnCloudflare);
    // Shown always; it leads somewhere only once the hosting guide is part of this build.
    cloudflare->setEnabled(static_cast<bool>(hostingGuideFactory_));
    heading->addWidget(cloudflare);
    uploadLayout->addLayout(heading);
    // Starts from the session's text, so a folder typed earlier is there again when the page is
    // rebuilt.
    auto* field = new QLineEdit(kit::qs(session_->uploadFolderText()));
    field->setObjectName(QStringLiteral("uploadFolder"));
    field->setPlaceholderText(kit::qs(folderPlaceholder(app.productName)));
    field->setFont(kit::systemFont(14));
    field->setMinimumHeight(30);
    field->setAccessibleName(QStringLiteral("Where will you upload updates?"));
    // textEdited is emitted for the user's own edits and not for setText, so the text refresh puts
    // into the field doesn't come back to the session as typing.
    QObject::connect(field, &QLineEdit::textEdited, this,
                     [this](const QString& text) { session_->setUploadFolderText(text.toStdString()); });
    urlField_ = field;
    uploadLayout->addWidget(field);
    uploadLayout->addWidget(kit::captionLabel(
        QStringLiteral("A folder on Cloudflare or any web server. This is the only thing Quillmark needs from you.")));
    auto* preview = new QHBoxLayout;
    preview->setSpacing(6);
    feedCheckmark_ = kit::statusBadge(true, 12);
    feedCheckmark_->setObjectName(QStringLiteral("feedCheckmark"));
    preview->addWidget(feedCheckmark_);
    auto* previewText = new QHBoxLayout;
    // No gap, because the lead and the address are two labels meant to read as one line: they
    // differ in font, and the address can be hidden on its own.
    previewText->setSpacing(0);
    feedPreview_ = kit::secondaryLabel(QString(), 12);
    feedPreview_->setObjectName(QStringLiteral("feedPreview"));
    feedPreview_->setWordWrap(false);
    previewText->addWidget(feedPreview_);
    feedAddress_ = kit::codeLabel(QString());
    feedAddress_->setObjectName(QStringLiteral("feedAddress"));
    feedAddress_->setFont(kit::monospacedFont(11.5, kit::Weight::medium));
    previewText->addWidget(feedAddress_, 1);
    preview->addLayout(previewText, 1);
    uploadLayout->addLayout(preview);
    urlProblem_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    urlProblem_->setObjectName(QStringLiteral("urlProblem"));
    kit::setTextTone(*urlProblem_, kit::Tone::red);
    urlProblem_->hide();
    uploadLayout->addWidget(urlProblem_);
    auto* uploadCard = new kit::CardView(upload, QMargins(16, 16, 16, 16));
    uploadCard->setCorner(14);
    // 12 points after the upload card, where the page elsewhere leaves 18.
    auto* afterUpload = new QVBoxLayout;
    afterUpload->setSpacing(12);
    afterUpload->addWidget(uploadCard);
    column->addLayout(afterUpload);

    // The Xcode version is passed along only if the model's status knows it. The row appears only
    // if alreadyFineText returns something to say.
    if (const auto fine = alreadyFineText(inspection.passingChecks, [&]() -> std::optional<std::string> {
            if (const auto xcode = context_.model.status.get().xcode)
                return xcode->version;
            return std::nullopt;
        }())) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(symbolLabel("chevron.right", kit::color(kit::Tone::tertiaryLabel, palette()), 9));
        auto* text = kit::captionLabel(kit::qs(*fine));
        text->setObjectName(QStringLiteral("alreadyFine"));
        row->addWidget(text, 1);
        afterUpload->addLayout(row);
    }
    // An unknown state, where the inspection has no value, counts as nothing to report.
    if (inspection.gitDirty.value_or(false)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(symbolLabel("info.circle", kit::color(kit::Tone::secondaryLabel, palette()), 12));
        auto* text = kit::captionLabel(QStringLiteral("The project has uncommitted changes. You may want to commit "
                                                      "first, so Quillmark's edits are easy to review."));
        text->setObjectName(QStringLiteral("gitDirty"));
        row->addWidget(text, 1);
        column->addLayout(row);
    }

    applyError_ = kit::makeLabel(QString(), 12, kit::Weight::regular);
    applyError_->setObjectName(QStringLiteral("applyError"));
    kit::setTextTone(*applyError_, kit::Tone::red);
    // Hidden until refresh finds an error in the session, so an empty label takes no room in the
    // column.
    applyError_->hide();
    column->addWidget(applyError_);
    column->addWidget(connect::separatorLine());

    auto* buttons = buttonRow(14);
    // Created without words on purpose: refresh reads the empty text as a page that has not had
    // its first title yet.
    reviewButton_ = connect::linkButton(QString(), kit::Tone::accent, 13, "reviewChanges");
    QObject::connect(reviewButton_, &QPushButton::clicked, this, &ConnectSheetController::reviewChanges);
    buttons->addWidget(reviewButton_);
    byHandButton_ =
        connect::linkButton(QStringLiteral("I'll do it myself"), kit::Tone::secondaryLabel, 13, "doItMyself");
    QObject::connect(byHandButton_, &QPushButton::clicked, this, &ConnectSheetController::doItMyselfTapped);
    buttons->addWidget(byHandButton_);
    buttons->addWidget(connect::flexibleSpace(), 1);
    auto* cancelButton = connect::cancelButton(QStringLiteral("Cancel"), "cancel");
    QObject::connect(cancelButton, &QPushButton::clicked, this, &ConnectSheetController::cancel);
    buttons->addWidget(cancelButton);
    setUpButton_ = connect::defaultButton(kit::qs(text::sentence("Set Up {}", app.productName)), "setUp");
    QObject::connect(setUpButton_, &QPushButton::clicked, this, &ConnectSheetController::applySetUp);
    buttons->addWidget(setUpButton_);
    column->addLayout(buttons);

    // The page isn't in the sheet yet, so focus waits for the next turn of the event loop. The
    // field is the timer's context object, so Qt drops the call if the field is deleted first.
    QTimer::singleShot(0, field, [field] {
        if (field->window() != nullptr)
            field->setFocus();
    });
    return page;
}

// Copies the session's values into the setup page and does nothing on other pages. It can run at
// any time and repeatedly, since it derives each state afresh and creates no widgets.
void ConnectSheetController::refresh() {
    if (!urlField_)
        return;
    const std::string text = session_->uploadFolderText();
    // Set only when the texts differ, because setText moves the cursor to the end and clears the
    // undo history. While the user types they are equal; after the hosting guide supplies a folder
    // they are not.
    if (urlField_->text().toStdString() != text)
        urlField_->setText(kit::qs(text));
    const auto preview = folderPreview(session_->uploadLocation(), session_->locationProblem.get());
    // One flag drives the whole line: with the checkmark come the lead text and the address,
    // without it the placeholder stands alone.
    feedCheckmark_->setVisible(preview.checkmark);
    feedPreview_->setText(QString::fromLatin1(preview.checkmark ? feedPreviewLead : feedPreviewPlaceholder));
    feedAddress_->setText(kit::qs(preview.address));
    feedAddress_->setVisible(preview.checkmark);
    urlProblem_->setText(kit::qs(preview.problem.value_or("")));
    urlProblem_->setVisible(preview.problem.has_value());
    // While the plan for what was just typed is made, the link keeps its words but can't open an older plan.
    const auto plan = session_->plan.get();
    // With a plan the title follows it. Without one, only a link that is still empty gets a title,
    // which happens on the first refresh of a new page.
    if (plan || reviewButton_->text().isEmpty())
        reviewButton_->setText(kit::actionTitle(kit::qs(reviewLinkTitle(plan))));
    reviewButton_->setEnabled(plan.has_value());
    // Both press flags block both buttons, so setting up and connecting by hand can't be started
    // on top of each other. For example, with a usable folder and byHandPressed_ true, this button
    // is off although canSetUp is true.
    setUpButton_->setEnabled(preview.canSetUp && !setUpPressed_ && !byHandPressed_);
    byHandButton_->setEnabled(!byHandPressed_ && !setUpPressed_);
    const auto error = session_->applyError.get();
    applyError_->setText(kit::qs(error.value_or("")));
    applyError_->setVisible(error.has_value());
    // A problem or an error line that appears needs room; the page itself stays as it is.
    kit::fitSheetToContent(*this);
}

// QDialog::reject calls the virtual done, so the guide and any hosting claim are dealt with there
// and need no handling here.
void ConnectSheetController::cancel() {
    reject();
}

void ConnectSheetController::chooseScheme() {
    // Searches the current page rather than the whole sheet, where a replaced page may still be
    // waiting for its deletion.
    auto* schemes = page_ != nullptr ? page_->findChild<QComboBox*>(QStringLiteral("scheme")) : nullptr;
    // The index is -1 for an empty list, and then there is no scheme to read.
    if (schemes == nullptr || schemes->currentIndex() < 0)
        return;
    session_->start(session_->read(schemes->currentText().toStdString()));
}

void ConnectSheetController::connectOther(std::size_t index) {
    const auto phase = session_->phase.get();
    // The phase may have moved on since the button was made, so both the kind and the index are
    // checked before the list is used.
    if (phase.kind != Kind::alreadyConnected || index >= phase.otherApps.size())
        return;
    session_->start(session_->read(phase.otherApps[index].scheme));
}

// Closes this sheet first and queues the settings for a later turn of the event loop. The queued
// call holds the coordinator and a copy of the ID, not the sheet, which may be deleted by then.
void ConnectSheetController::openExistingSettings() {
    const auto phase = session_->phase.get();
    if (phase.kind != Kind::alreadyConnected)
        return;
    reject();
    QMetaObject::invokeMethod(
        qApp,
        [coordinator = &context_.coordinator, id = *phase.project] {
            coordinator->showAppSettings(id, AppSettingsTab::build);
        },
        Qt::QueuedConnection);
}

// Opens the hosting guide over this sheet. It needs the inspected app for the suggested folder
// names, and a factory; without either it does nothing.
void ConnectSheetController::setUpOnCloudflare() {
    const auto inspection = session_->inspection.get();
    if (!inspection || !inspection->app || !hostingGuideFactory_)
        return;
    HostingGuideRequest request;
    request.appName = inspection->app->productName;
    request.folderNames = {inspection->app->productName, inspection->app->bundleIdentifier};
    request.onUse = [sheet = QPointer(this)](R2HostingResult result) {
        if (sheet)
            sheet->useHostingResult(std::move(result));
    };
    request.onClose = [sheet = QPointer(this)] {
        if (sheet)
            sheet->dismissGuide();
    };
    // A guide that is still open is closed before guide_ is overwritten, as the pointer to it
    // would otherwise be lost.
    dismissGuide();
    guide_ = hostingGuideFactory_(this, std::move(request));
    // The factory may return nothing, in which case no guide opens and the sheet stays usable.
    if (guide_) {
        guide_->setWindowModality(Qt::WindowModal);
        guide_->open();
    }
}

void ConnectSheetController::useHostingResult(R2HostingResult result) {
    // The folder is read before the next line moves the whole result into the session. The changed
    // session text then differs from the field's, which is how refresh knows to update it.
    session_->setUploadFolderText(result.folder);
    session_->setR2Hosting(std::move(result));
    dismissGuide();
}

// Also runs from the guide's own callbacks, so the guide is deleted later rather than while its
// code may still be on the stack. Clearing guide_ makes a further call do nothing.
void ConnectSheetController::dismissGuide() {
    if (guide_) {
        guide_->close();
        guide_->deleteLater();
    }
    guide_ = nullptr;
}

void ConnectSheetController::reviewChanges() {
    const auto plan = session_->plan.get();
    if (!plan)
        return;
    const auto inspection = session_->inspection.get();
    // Stays empty if no app has been inspected; the review is then opened without a source folder.
    std::optional<std::filesystem::path> folder;
    if (inspection && inspection->app)
        folder = inspection->app->sourceRoot;
    auto* review = new ReviewChangesController(*plan, folder, std::nullopt, nullptr, this);
    // No member keeps this window, so it deletes itself on closing. Otherwise each closed review
    // would stay a child of the sheet until the sheet itself was deleted.
    review->setAttribute(Qt::WA_DeleteOnClose);
    review->setWindowModality(Qt::WindowModal);
    review->open();
}

void ConnectSheetController::applySetUp() {
    if (setUpPressed_)
        return;
    setUpPressed_ = true;
    // Disables both buttons at once, before the session's work begins.
    refresh();
    // The lambda captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, which is gone once this
    // function returns, while the coroutine may still be suspended.
    auto press = [](std::shared_ptr<ConnectSession> session, QPointer<ConnectSheetController> sheet) -> Task<void> {
        co_await session->apply();
        // The user may have closed the sheet during the wait. If it is still there but shows
        // another page by now, refresh returns without touching any widget.
        if (sheet) {
            sheet->setUpPressed_ = false;
            sheet->refresh();
        }
    };
    session_->start(press(session_, QPointer(this)));
}

// Serves both the card on the by-hand page and the link on the setup page. The flag keeps a second
// tap from connecting twice while the first is still running.
void ConnectSheetController::doItMyselfTapped() {
    if (byHandPressed_)
        return;
    byHandPressed_ = true;
    refresh();
    auto press = [](std::shared_ptr<ConnectSession> session, QPointer<ConnectSheetController> sheet,
                    ScreenContext context) -> Task<void> {
        const auto connected = co_await session->connectByHand();
        if (!sheet)
            co_return;
        sheet->byHandPressed_ = false;
        // No project came back, so the sheet stays open and its buttons are released. With a
        // project, the sheet closes and the follow-up is chosen from the stored record.
        if (!connected) {
            sheet->refresh();
            co_return;
        }
        sheet->closeAndFollowUp(*connected);
        (void)context;
    };
    session_->start(press(session_, QPointer(this), context_));
}

// Reached from render, for a finished phase, and from doItMyselfTapped. Whichever comes first
// closes the sheet, and closing_ turns the other away, so the follow-up is queued once.
void ConnectSheetController::closeAndFollowUp(const Uuid& projectID) {
    if (closing_)
        return;
    accept();
    // The follow-up replaces this sheet through the coordinator once this call has returned.
    QMetaObject::invokeMethod(
        qApp,
        [context = context_, projectID] {
            // Looked up when the queued call runs, so the choice rests on the record as it stands
            // then. The context and the ID are captured by value because the sheet may no longer
            // exist.
            const auto project = context.model.project(projectID);
            switch (connectFollowUp(project)) {
            case ConnectFollowUp::none:
                break;
            case ConnectFollowUp::setUpByHand:
                context.coordinator.presentSheet(std::make_unique<InstructionsController>(context, projectID));
                break;
            case ConnectFollowUp::finishSetup:
                context.coordinator.presentSheet(std::make_unique<FinishSetupController>(context, projectID));
                break;
            }
        },
        Qt::QueuedConnection);
}

// Accept and reject both end here, which makes it the one place for cleanup on closing. Calls
// after the first are ignored.
void ConnectSheetController::done(int result) {
    if (closing_)
        return;
    // Set before anything else, so that whatever the steps below trigger finds the sheet already
    // closing and render leaves the page alone.
    closing_ = true;
    dismissGuide();
    // Runs whatever the result code is: a claim the session still holds at closing is given up on
    // acceptance as well as on cancel.
    if (const auto hosting = session_->r2Hosting(); hosting && hosting->claim)
        hosting->claim->discard();
    QDialog::done(result);
}

// Measured again because render may have fitted the sheet before it was on screen, when fonts and
// layout need not have had their final sizes.
void ConnectSheetController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kit::fitSheetToContent(*this);
}

} // namespace qm

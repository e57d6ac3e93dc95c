/*
 * Builds the card for one problem and turns presses into either an unfolding in place or a call to
 * onAction. problemCardButtons decides from the problem which buttons there are; the constructor
 * makes only those, and the pointers to the others stay null. Action buttons go through tapped,
 * which sends showDetails to toggleDetails and the rest to the screen, while the toggle calls
 * toggleDetails directly. Whether detailsView_ is null is the only record of the folded state, and
 * each change of it retitles the buttons to match.
 */
#include "Quillmark/UI/Kit/ProblemCardView.hpp"

#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::kit {

namespace {

// The length goes along with the pointer, so the view needs no terminating null.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* actionButton(Problem::Action action, const char* name) {
    // The kit's button keeps a margin around the title, so "Open in Xcode" doesn't touch its bezel.
    auto* button = pushButton(q(title(action)), ControlSize::large);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

ProblemCardButtons problemCardButtons(const Problem& problem) {
    ProblemCardButtons buttons{problem.mainAction, problem.secondaryAction, std::nullopt};
    // A "Show Details" button unfolds them already: a toggle beside it would be a second control for the same.
    if (problem.mainAction == Problem::Action::showDetails || problem.secondaryAction == Problem::Action::showDetails)
        return buttons;
    // Details win over steps: a problem with both gets "Details", and unfolding shows the two
    // together. Only the main action is compared with showMeHow, so a secondary button with that
    // action leaves the toggle in place.
    if (!problem.details.empty())
        buttons.toggle = "Details";
    else if (problem.mainAction != Problem::Action::showMeHow && !problem.howTo.empty())
        buttons.toggle = "Show Me How";
    return buttons;
}

std::vector<std::string> numberedSteps(const std::vector<std::string>& howTo) {
    std::vector<std::string> steps;
    steps.reserve(howTo.size());
    for (std::size_t i = 0; i < howTo.size(); ++i)
        steps.push_back(std::to_string(i + 1) + ". " + howTo[i]);
    return steps;
}

// The parameter is moved into problem_ first, so the body must read the member and not the emptied
// parameter.
ProblemCardView::ProblemCardView(Problem problem, bool compact, QWidget* parent)
    : QWidget(parent), problem_(std::move(problem)) {
    installKitAccessibility();
    setObjectName(QStringLiteral("problemCard"));
    const bool warning = problem_.severity == Problem::Severity::warning;
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("problemSymbol"));
    // The picture is made once, at the highest pixel ratio among the screens, which is what the
    // application reports. Its colours are the fixed ones, so a palette change needs no new
    // picture.
    symbol->setPixmap(symbolPixmap(warning ? "exclamationmark.triangle.fill" : "xmark.circle.fill",
                                   warning ? systemOrange() : systemRed(), compact ? 24 : 30,
                                   qApp->devicePixelRatio()));
    symbol->setAccessibleName(warning ? QStringLiteral("Warning") : QStringLiteral("Problem"));
    symbol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* titleText = makeLabel(QString::fromStdString(problem_.title), compact ? 15 : 18, Weight::bold);
    titleText->setObjectName(QStringLiteral("problemTitle"));
    auto* message = secondaryLabel(QString::fromStdString(problem_.message), 13);
    message->setObjectName(QStringLiteral("problemMessage"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(titleText);
    texts->addWidget(message);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    auto* inner = new QWidget;
    // Kept as a member because toggleDetails later adds the unfolded part at its end, below the
    // buttons.
    content_ = new QVBoxLayout(inner);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(16);
    content_->addLayout(row);

    const auto buttons = problemCardButtons(problem_);
    // Kept so that folding can put this title back after "Hide Details".
    toggleTitle_ = buttons.toggle;
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    if (buttons.main) {
        mainButton_ = actionButton(*buttons.main, "mainAction");
        mainButton_->setDefault(true);
        setProminent(*mainButton_, true);
        connect(mainButton_, &QPushButton::clicked, this, [this] { tapped(problem_.mainAction); });
        buttonRow->addWidget(mainButton_);
    }
    if (buttons.secondary) {
        secondaryButton_ = actionButton(*buttons.secondary, "secondaryAction");
        if (*buttons.secondary == Problem::Action::cancelStagedRelease) {
            markDestructive(*secondaryButton_);
        }
        connect(secondaryButton_, &QPushButton::clicked, this, [this] { tapped(problem_.secondaryAction); });
        buttonRow->addWidget(secondaryButton_);
    }
    if (buttons.toggle) {
        // The stretch pushes the toggle to the far end of the row. Without a toggle it goes last
        // instead, so the action buttons stay together at the start.
        buttonRow->addStretch(1);
        detailsButton_ = new QPushButton;
        markKeyboardFocus(*detailsButton_);
        detailsButton_->setObjectName(QStringLiteral("detailsToggle"));
        detailsButton_->setFlat(true);
        detailsButton_->setFont(systemFont(13, Weight::medium));
        detailsButton_->setForegroundRole(QPalette::PlaceholderText);
        detailsButton_->setCursor(Qt::PointingHandCursor);
        titleToggle(q(*buttons.toggle));
        connect(detailsButton_, &QPushButton::clicked, this, &ProblemCardView::toggleDetails);
        buttonRow->addWidget(detailsButton_);
    }
    if (buttonRow->count() > 0) {
        // The buttons line up under the title, not under the symbol.
        const int symbolWidth = symbol->sizeHint().width() + row->spacing();
        // For a symbol whose size hint is 30 wide, the margin is 30 + 14 = 44, which is where the
        // title starts in the row above.
        buttonRow->setContentsMargins(symbolWidth, 0, 0, 0);
        if (!buttons.toggle)
            buttonRow->addStretch(1);
        content_->addLayout(buttonRow);
    } else {
        // A layout gets its owner only through addLayout, so the unused row has to be deleted by
        // hand.
        delete buttonRow;
    }

    auto* card = new CardView(inner, QMargins(22, 22, 22, 22));
    card->setFill(Shade{Tone::controlBackground});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    setAccessibleName(QString::fromStdString(problem_.title));
}

void ProblemCardView::tapped(const std::optional<Problem::Action>& action) {
    if (!action)
        return;
    // Handled before onAction is looked at, so the details unfold even when no screen has set a
    // handler, and the screen isn't told of this action.
    if (*action == Problem::Action::showDetails) {
        toggleDetails();
        return;
    }
    // Calling an empty std::function throws, so a card without a handler ignores the press.
    if (onAction)
        onAction(*action);
}

// Folds or unfolds, depending on detailsView_. The unfolded part is built afresh from problem_
// each time and deleted on folding, so nothing the user did in it, such as scrolling, is kept.
void ProblemCardView::toggleDetails() {
    if (detailsView_ != nullptr) {
        content_->removeWidget(detailsView_);
        // This takes the labels and the text view along, as they are its children. The pointer
        // must be cleared too: isUnfolded and the next toggle go by it.
        delete detailsView_;
        detailsView_ = nullptr;
        // The constructor sets toggleTitle_ and detailsButton_ from the same choice, so a title
        // here means there is a button to write it on.
        if (toggleTitle_)
            titleToggle(q(*toggleTitle_));
        titleShowDetails(false);
        return;
    }
    detailsView_ = new QWidget;
    detailsView_->setObjectName(QStringLiteral("problemDetails"));
    auto* stack = new QVBoxLayout(detailsView_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // Steps come before the details, and either may be missing: an empty list adds no labels.
    for (const auto& step : numberedSteps(problem_.howTo)) {
        auto* label = bodyLabel(QString::fromStdString(step));
        label->setObjectName(QStringLiteral("howToStep"));
        stack->addWidget(label);
    }
    if (!problem_.details.empty())
        stack->addWidget(new DetailsTextView(QString::fromStdString(problem_.details), std::nullopt, 160));
    stretchArrangedSubviews(*stack);
    content_->addWidget(detailsView_);
    if (detailsButton_ != nullptr)
        titleToggle(QStringLiteral("Hide Details"));
    titleShowDetails(true);
}

// Uses detailsButton_ unchecked, so a caller must know that the toggle exists.
void ProblemCardView::titleToggle(const QString& title) {
    detailsButton_->setText(actionTitle(title));
}

void ProblemCardView::titleShowDetails(bool unfolded) {
    // The action's button folds them again too, so it says so while they are open.
    const QString text =
        actionTitle(unfolded ? QStringLiteral("Hide Details") : q(title(Problem::Action::showDetails)));
    // An empty optional never equals an action, so a match also proves that the constructor made
    // this button.
    if (problem_.mainAction == Problem::Action::showDetails)
        mainButton_->setText(text);
    if (problem_.secondaryAction == Problem::Action::showDetails)
        secondaryButton_->setText(text);
}

} // namespace qm::kit

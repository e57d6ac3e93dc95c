/*
 * Builds a dialog about one problem in its constructor and leaves its content unchanged from then
 * on. Title, message, steps and details go into a scrolling column, with the buttons in a row of
 * their own beneath it. The dialog keeps its own copy of the problem, which copyDetails later
 * turns into text for the workspace's clipboard. Only the width is set at construction; fitting to
 * the content waits until the dialog is shown.
 */
#include "Quillmark/UI/Connect/HowToController.hpp"

#include "Quillmark/UI/Connect/SheetPieces.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Presentation/SheetFitting.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

// Empty details still leave the two line feeds after the message at the end of the text.
std::string howToDetailsText(const Problem& problem) {
    return problem.title + "\n" + problem.message + "\n\n" + problem.details;
}

// The parameter is moved into problem_, so everything below must read the member; the parameter no
// longer holds the texts.
HowToController::HowToController(Problem problem, Workspace& workspace, QWidget* parent)
    : QDialog(parent), problem_(std::move(problem)), workspace_(&workspace) {
    setObjectName(QStringLiteral("howTo"));
    setWindowTitle(kit::qs(problem_.title));
    setFixedWidth(580);

    // The steps scroll when the sheet is taller than the screen; the buttons stay below them in sight.
    auto* root = new QVBoxLayout(this);
    // No side margins here: the column and the button row each set their own 26, so the scrolling
    // part can reach the sheet's edges.
    root->setContentsMargins(0, 0, 0, 22);
    root->setSpacing(14);
    auto* column = kit::scrollingColumn(*root, QMargins(26, 26, 26, 0), 14);
    auto* title = kit::titleLabel(kit::qs(problem_.title));
    title->setObjectName(QStringLiteral("howToTitle"));
    column->addWidget(title);
    auto* message = kit::secondaryLabel(kit::qs(problem_.message), 13);
    message->setObjectName(QStringLiteral("howToMessage"));
    column->addWidget(message);

    // Steps count from 0 in the vector and from 1 on screen. An empty list simply adds no rows.
    for (std::size_t i = 0; i < problem_.howTo.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* number = kit::makeLabel(QString::number(i + 1), 12, kit::Weight::bold);
        number->setObjectName(QStringLiteral("stepNumber"));
        // The step text takes the row's spare width, so a number such as "10" must not wrap in the
        // little that is left.
        number->setWordWrap(false);
        kit::setTextTone(*number, kit::Tone::accent);
        row->addWidget(number, 0, Qt::AlignBaseline);
        auto* step = kit::bodyLabel(kit::qs(problem_.howTo[i]));
        step->setObjectName(QStringLiteral("stepText"));
        row->addWidget(step, 1, Qt::AlignBaseline);
        column->addLayout(row);
    }

    if (!problem_.details.empty()) {
        auto* label = kit::makeLabel(QStringLiteral("Details"), 12, kit::Weight::semibold);
        label->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(label);
        auto* details = new kit::DetailsTextView(kit::qs(problem_.details), std::nullopt, 220);
        details->setObjectName(QStringLiteral("howToDetails"));
        column->addWidget(details);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(26, 0, 26, 0);
    buttons->setSpacing(10);
    auto* copy = connect::cancelButton(QStringLiteral("Copy Details"), "copyDetails");
    copy->setVisible(!problem_.details.empty());
    QObject::connect(copy, &QPushButton::clicked, this, &HowToController::copyDetails);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    auto* done = connect::defaultButton(QStringLiteral("Done"), "done");
    QObject::connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    root->addLayout(buttons);
}

void HowToController::copyDetails() {
    workspace_->copyToClipboard(howToDetailsText(problem_));
}

// The base class handles the event first, then the sheet is fitted. This runs on every show event,
// so the fitting has to bear being repeated.
void HowToController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kit::fitSheetToContent(*this);
}

} // namespace qm

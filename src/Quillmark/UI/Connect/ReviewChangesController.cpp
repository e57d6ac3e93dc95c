/*
 * Builds the dialog that shows a setup plan's changes, to read or to confirm. The constructor lays
 * everything out at once: a scrolling column with one section per change, made by changeSection,
 * and a button row that stays in place below it. The shown path, symbol, diff colours and box
 * heights come from the functions of ReviewChangesState. Both ways of ending go through QDialog's
 * accept or reject, and only apply goes on to the stored callback.
 */
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"

#include "Platform/Text/Isolation.hpp"
#include "Quillmark/UI/Connect/ReviewChangesState.hpp"
#include "Quillmark/UI/Connect/SheetPieces.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

namespace {

// The section is returned without a parent and gets one when the caller adds it to a layout. The
// widgets in the header row get theirs the same way, once that row joins the section's column.
QWidget* changeSection(const PlannedChange& change, const std::optional<std::filesystem::path>& projectDirectory) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("change"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("changeSymbol"));
    // fromUtf8 reads up to a terminating null here. That holds because reviewSymbol returns string
    // literals; a view into a longer string would be read past its end.
    icon->setProperty("symbol", QString::fromUtf8(reviewSymbol(change).data()));
    icon->setPixmap(kit::symbolPixmap(reviewSymbol(change), kit::color(kit::Tone::secondaryLabel, icon->palette()), 13,
                                      qApp->devicePixelRatio()));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(icon);
    // One line each, as wide as they are where there is room; a title or path holding a long name elides (the
    // path in the middle, keeping the file's name).
    auto* title = kit::oneLineLabel(kit::qs(change.title), 13.5, kit::Weight::semibold);
    title->setObjectName(QStringLiteral("changeTitle"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(title);
    // The row's only stretch goes to this spacer, so spare width collects between title and path
    // and pushes the path to the right edge.
    header->addWidget(connect::flexibleSpace(), 1);
    auto* path = kit::secondaryOneLineLabel(kit::qs(text::isolatedPath(reviewShownPath(change, projectDirectory))),
                                            11.5, Qt::ElideMiddle);
    path->setObjectName(QStringLiteral("changePath"));
    path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(path);
    column->addLayout(header);

    if (change.note) {
        auto* note = kit::secondaryLabel(kit::qs(*change.note), 12.5);
        note->setObjectName(QStringLiteral("changeNote"));
        column->addWidget(note);
    }
    // The box's height follows the number of lines up to a cap, so one long diff doesn't push the
    // other changes far down the column.
    auto* diff =
        new kit::DetailsTextView(kit::qs(change.diff), coloredDiff(change.diff), reviewDiffHeight(change.diff));
    diff->setObjectName(QStringLiteral("changeDiff"));
    // A diff reads line by line: long lines scroll sideways instead of wrapping into the next.
    diff->textView()->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(diff);
    return section;
}

} // namespace

// The plan is only read while the widgets are built; the dialog keeps nothing but the callback. A
// given applyTitle makes a confirmation with Cancel and the apply button. Without one there is a
// single Done button, and no button leads to onApply.
ReviewChangesController::ReviewChangesController(SetupPlan plan, std::optional<std::filesystem::path> projectDirectory,
                                                 std::optional<std::string> applyTitle, std::function<void()> onApply,
                                                 QWidget* parent)
    : QDialog(parent), onApply_(std::move(onApply)) {
    setObjectName(QStringLiteral("reviewChanges"));
    setWindowTitle(QStringLiteral("Review Changes"));
    setFixedSize(760, 620);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(26, 26, 26, 10);
    columnLayout->setSpacing(16);
    auto* title = kit::titleLabel(kit::qs(reviewHeader(plan.changeCount())));
    title->setObjectName(QStringLiteral("reviewTitle"));
    columnLayout->addWidget(title);
    columnLayout->addWidget(kit::secondaryLabel(
        QStringLiteral("Quillmark backs up every file first and never commits. Undo restores the backup."), 13));
    for (const auto& change : plan.changes)
        columnLayout->addWidget(changeSection(change, projectDirectory));
    // Takes the spare height when there are few changes, so the sections stay together at the top
    // instead of spreading apart.
    columnLayout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to what it holds
    scroll->setObjectName(QStringLiteral("reviewScroll"));
    // The column follows the width of the visible area. As the horizontal bar is off, this is what
    // makes long titles and paths elide instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(column);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 24, 20);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    if (applyTitle) {
        auto* cancel = connect::cancelButton(QStringLiteral("Cancel"), "cancel");
        QObject::connect(cancel, &QPushButton::clicked, this, &ReviewChangesController::close);
        buttons->addWidget(cancel);
        auto* confirm = connect::defaultButton(kit::qs(*applyTitle), "apply");
        QObject::connect(confirm, &QPushButton::clicked, this, &ReviewChangesController::apply);
        buttons->addWidget(confirm);
    } else {
        auto* done = connect::defaultButton(QStringLiteral("Done"), "done");
        QObject::connect(done, &QPushButton::clicked, this, &ReviewChangesController::close);
        buttons->addWidget(done);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(14);
    // The scroll area gets all the height the buttons leave, so the buttons stay visible however
    // many changes there are.
    root->addWidget(scroll, 1);
    root->addLayout(buttons);
}

// Hides QWidget::close, which isn't virtual: a caller holding a QDialog pointer gets Qt's own
// version, which for a visible dialog also ends in reject.
void ReviewChangesController::close() {
    reject();
}

// The callback is moved out before it is queued, so calling this again closes the dialog but
// doesn't apply a second time. Without a callback it just closes.
void ReviewChangesController::apply() {
    accept();
    if (!onApply_)
        return;
    // Applying belongs to the opener and runs once the sheet is gone, whatever becomes of this object.
    auto action = std::exchange(onApply_, nullptr);
    // The lambda holds its own copy of the action and no pointer to the dialog, and qApp is the
    // receiver. A dialog deleted on closing therefore doesn't take the queued call with it.
    QMetaObject::invokeMethod(
        qApp, [action] { action(); }, Qt::QueuedConnection);
}

} // namespace qm

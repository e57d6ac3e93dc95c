/*
 * Builds the notary key sheet and runs its two background jobs, reading the chosen file and adding
 * the key. Input changes state_, and render() then copies that state into the widgets. A file
 * comes in through drop() or chooseKeyFile(), and both go on to checkKeyFile(). addKey() hands the
 * file and the two texts to the model and, once the key is stored, ends in offerToTrashKey(). The
 * sheet can be gone before a job or the file panel answers, so those callbacks hold it by QPointer
 * and test it first.
 */
#include "Quillmark/UI/Settings/NotaryKeyView.hpp"

#include "Platform/Trash/Trash.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Settings/SettingsTasks.hpp"
#include "ReleasePipeline/NotaryKeyFile.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"

#include <QDragEnterEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace qm {

/// Where the key file is dropped: a dashed rounded zone (accent while a drag hovers) around a symbol, the file's
/// name or an invitation, and the chooser button.
class KeyDropZone final : public QWidget {
public:
    // Leaves the symbol and both texts empty; the sheet's first render() fills them in through
    // display().
    KeyDropZone()
        : symbol_(new QLabel), text_(kit::makeLabel({}, 13, kit::Weight::semibold)),
          choose_(kit::pushButton(QString(), kit::ControlSize::regular)) {
        setObjectName(QStringLiteral("keyDropZone"));
        // Without this Qt delivers no drag events to the widget, and the handlers below would
        // never run.
        setAcceptDrops(true);
        symbol_->setAlignment(Qt::AlignCenter);
        symbol_->setObjectName(QStringLiteral("keyFileSymbol"));
        text_->setAlignment(Qt::AlignCenter);
        text_->setObjectName(QStringLiteral("keyFileName"));
        choose_->setObjectName(QStringLiteral("chooseKeyFile"));
        // Push buttons in a dialog are auto-default unless told otherwise; with the focus, this
        // one would then take Return away from "Add Key".
        choose_->setAutoDefault(false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->setSpacing(8);
        // The labels and the button are made without a parent; adding them to the layout makes the
        // zone their owner.
        layout->addWidget(symbol_, 0, Qt::AlignHCenter);
        layout->addWidget(text_);
        layout->addWidget(choose_, 0, Qt::AlignHCenter);
    }

    // Sets everything the zone shows from the state. Only targeted_ is kept, because paintEvent
    // needs it later.
    void display(const NotaryKeyState& state) {
        targeted_ = state.targeted;
        const bool chosen = state.keyFile.has_value();
        // The check mark only for a file read and found to hold a key; one that doesn't is marked as a problem.
        if (chosen && state.keyFileHoldsKey == true) {
            symbol_->setPixmap(kit::symbolPixmap("checkmark.circle.fill", kit::systemGreen(), 26, devicePixelRatioF()));
            symbol_->setAccessibleName(QStringLiteral("Key file checked"));
        } else if (chosen && state.keyFileHoldsKey == false) {
            symbol_->setPixmap(
                kit::symbolPixmap("exclamationmark.triangle.fill", kit::systemRed(), 26, devicePixelRatioF()));
            symbol_->setAccessibleName(QStringLiteral("Not a key file"));
        } else {
            // Reached without a file, but also while a file is being read or when its reading gave
            // no verdict: an empty keyFileHoldsKey equals neither true nor false. The accessible
            // name is cleared so that the verdict on an earlier file isn't read out for this one.
            symbol_->setPixmap(kit::symbolPixmap("key.horizontal", kit::color(kit::Tone::secondaryLabel, palette()), 26,
                                                 devicePixelRatioF()));
            symbol_->setAccessibleName({});
        }
        text_->setText(chosen ? kit::qs(state.keyFile->filename().string()) : QString::fromUtf8(notaryKey::dropPrompt));
        choose_->setText(
            kit::actionTitle(QString::fromUtf8(chosen ? notaryKey::chooseAnother : notaryKey::chooseFirst)));
        // The outline's color depends on targeted_, which no child widget knows about, so the zone
        // asks for its own repaint.
        update();
    }

    QPushButton* chooseButton() const { return choose_; }

    // The sheet sets both handlers. Each is tested before it is called; without onDrop every drop
    // is refused.
    std::function<void(bool)> onTargeted;
    std::function<bool(const std::vector<std::filesystem::path>&)> onDrop;

protected:
    // Accepts a drag with at least one local file, whatever its extension; the test for .p8 waits
    // until the drop. If the drag isn't accepted here, Qt doesn't offer the drop to this widget.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (localFiles(event->mimeData()).empty())
            return;
        event->acceptProposedAction();
        if (onTargeted)
            onTargeted(true);
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        if (onTargeted)
            onTargeted(false);
    }
    void dropEvent(QDropEvent* event) override {
        // A drop isn't followed by a leave event, so the highlight has to end here too.
        if (onTargeted)
            onTargeted(false);
        const auto files = localFiles(event->mimeData());
        // onDrop answers whether it took a file. If not, ignoring the event tells the drag's
        // source that nothing was taken.
        if (onDrop && onDrop(files))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(targeted_ ? kit::color(kit::Tone::accent, palette())
                           : kit::color(kit::Shade{kit::Tone::secondaryLabel, 0.5}, palette()),
                 1.5);
        // Dashes 6 points long with gaps of 5, in units of the pen's width.
        pen.setDashPattern({6 / 1.5, 5 / 1.5});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, because a stroke is centered on its path. In a zone
        // 100 wide the path runs from 0.75 to 99.25 and the stroke covers 0 to 100; without the
        // inset its outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
    }

private:
    // Keeps the order of the URLs, which decides the file taken when several keys are dropped at
    // once. URLs that aren't local are left out, and null data gives an empty list.
    static std::vector<std::filesystem::path> localFiles(const QMimeData* data) {
        std::vector<std::filesystem::path> files;
        if (data == nullptr)
            return files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files.emplace_back(url.toLocalFile().toStdString());
        return files;
    }

    QLabel* symbol_;
    QLabel* text_;
    QPushButton* choose_;
    bool targeted_ = false;
};

namespace {

/// The confirming button: accent behind a light title, chosen by Return.
QPushButton* prominentButton(const QString& title, const char* name) {
    auto* button = kit::pushButton(title, kit::ControlSize::regular);
    button->setObjectName(QString::fromLatin1(name));
    // Return presses this button from the text fields as well. The sheet's other buttons turn
    // auto-default off so that they don't take over that role when focused.
    button->setDefault(true);
    button->setMinimumHeight(28);
    kit::setProminent(*button, true);
    return button;
}

} // namespace

// Creates and connects the widgets once, then lets render() give them their first look from the
// initial state: no error, no spinner and "Add Key" disabled.
NotaryKeyView::NotaryKeyView(ScreenContext context, std::function<void()> onClose,
                             std::optional<std::filesystem::path> downloads, QWidget* parent)
    : QDialog(parent), context_(context), onClose_(std::move(onClose)), downloads_(std::move(downloads)),
      zone_(new KeyDropZone), keyID_(new QLineEdit), issuerID_(new QLineEdit),
      error_(kit::makeLabel({}, 12, kit::Weight::regular)), spinner_(new kit::Spinner(14)),
      checking_(kit::secondaryLabel(QString::fromUtf8(notaryKey::checking), 13)),
      addKey_(prominentButton(QStringLiteral("Add Key"), "addKeyButton")) {
    setObjectName(QStringLiteral("notaryKeySheet"));
    setWindowTitle(QString::fromUtf8(notaryKey::title));
    setFixedWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* title = kit::makeLabel(QString::fromUtf8(notaryKey::title), 17, kit::Weight::bold);
    title->setObjectName(QStringLiteral("notaryKeyTitle"));
    layout->addWidget(title);
    layout->addWidget(kit::secondaryLabel(QString::fromUtf8(notaryKey::introduction), 13));

    // Decided once, while the sheet is built; render() doesn't look at it again.
    if (context_.model.env.simulateApple) {
        auto* note = new QWidget;
        note->setObjectName(QStringLiteral("simulatedNote"));
        auto* noteLayout = new QHBoxLayout(note);
        noteLayout->setContentsMargins(0, 0, 0, 0);
        noteLayout->setSpacing(6);
        auto* flask = new QLabel;
        flask->setPixmap(kit::symbolPixmap("flask", kit::systemOrange(), 13, devicePixelRatioF()));
        auto* text = kit::makeLabel(QString::fromUtf8(notaryKey::simulatedNote), 12, kit::Weight::regular);
        kit::setTextTone(*text, kit::Tone::orange);
        noteLayout->addWidget(flask, 0, Qt::AlignTop);
        noteLayout->addWidget(text, 1);
        layout->addWidget(note);
    }

    // The zone becomes a child of the sheet and doesn't outlive it, so its handlers can hold
    // `this` without a guard.
    zone_->onTargeted = [this](bool targeted) {
        state_.targeted = targeted;
        render();
    };
    zone_->onDrop = [this](const std::vector<std::filesystem::path>& files) { return drop(files); };
    connect(zone_->chooseButton(), &QPushButton::clicked, this, [this] { chooseKeyFile(); });
    layout->addWidget(zone_);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    keyID_->setObjectName(QStringLiteral("keyIDField"));
    keyID_->setPlaceholderText(QString::fromUtf8(notaryKey::keyIDPrompt));
    keyID_->setAccessibleName(QStringLiteral("Key ID"));
    issuerID_->setObjectName(QStringLiteral("issuerIDField"));
    issuerID_->setPlaceholderText(QString::fromUtf8(notaryKey::issuerIDPrompt));
    issuerID_->setAccessibleName(QStringLiteral("Issuer ID"));
    form->addRow(QStringLiteral("Key ID"), keyID_);
    form->addRow(QStringLiteral("Issuer ID"), issuerID_);
    layout->addLayout(form);
    // textEdited reports the user's edits but not setText, so render() can write to the field
    // without ending up here again. keyIDFromFile is left alone, which lets useKeyFile tell an
    // edited ID from a filled-in one.
    connect(keyID_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.keyID = text.toStdString();
        render();
    });
    // Editing leaves a shown error in place; it goes when another file is taken or addKey()
    // starts.
    connect(issuerID_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.issuerID = text.toStdString();
        render();
    });

    auto* where = new QPushButton(QStringLiteral("Where do I find these?"));
    kit::markKeyboardFocus(*where);
    where->setObjectName(QStringLiteral("whereToFindKeys"));
    where->setFlat(true);
    where->setAutoDefault(false);
    where->setCursor(Qt::PointingHandCursor);
    kit::setTextTone(*where, kit::Tone::accent);
    connect(where, &QPushButton::clicked, this, [this] { context_.workspace.openLink(notaryKey::keysPage); });
    layout->addWidget(where, 0, Qt::AlignLeft);
    layout->addWidget(kit::captionLabel(QString::fromUtf8(notaryKey::help)));

    error_->setObjectName(QStringLiteral("notaryKeyError"));
    kit::setTextTone(*error_, kit::Tone::red);
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    checking_->setWordWrap(false);
    checking_->setObjectName(QStringLiteral("checkingKey"));
    buttons->addWidget(spinner_, 0, Qt::AlignVCenter);
    buttons->addWidget(checking_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    auto* cancel = kit::pushButton(QStringLiteral("Cancel"), kit::ControlSize::regular);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    cancel->setMinimumHeight(28);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(addKey_, &QPushButton::clicked, this, [this] { addKey(); });
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addWidget(addKey_, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);

    render();
}

NotaryKeyView::~NotaryKeyView() = default;

// Qt answers with an empty string when it knows no such folder. That becomes none, and
// offerToTrashKey() then closes without asking.
std::optional<std::filesystem::path> NotaryKeyView::standardDownloadsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return std::filesystem::path(folder.toStdString());
}

// Renders before the check starts, so the new file's name shows at once with the neutral symbol. A
// drop without a .p8 file changes nothing and starts no check.
bool NotaryKeyView::drop(const std::vector<std::filesystem::path>& files) {
    const bool taken = notaryKey::acceptDrop(state_, files);
    if (taken) {
        render();
        checkKeyFile();
    }
    return taken;
}

void NotaryKeyView::checkKeyFile() {
    if (!state_.keyFile)
        return;
    // Read off the main thread, and never more than a key holds: a slow disk, a pipe or a device named *.p8 can't
    // stop the sheet.
    auto check = [](std::filesystem::path file) -> Task<std::optional<std::string>> {
        // The path reaches the coroutine as a parameter, not a capture: a coroutine's frame keeps
        // its parameters, while a lambda's captures go with the lambda, here when checkKeyFile()
        // returns. This inner lambda has its own copy for the background work.
        auto read = [file]() -> std::optional<std::string> {
            try {
                // Only whether this throws matters; the result isn't used. A Failure becomes the
                // text to show under the form.
                NotaryKeyFile::read(file);
                return std::nullopt;
            } catch (const NotaryKeySetup::Failure& failure) {
                return std::string(failure.what());
            }
        };
        co_return co_await background(std::move(read));
    };
    // Copied so that the outcome can be matched to the file that was read. If A is chosen and then
    // B, A's late answer finds B in the state and is dropped.
    const std::filesystem::path file = *state_.keyFile;
    QPointer<NotaryKeyView> self(this);
    // The outcome has two levels: TaskOutcome tells whether the reading finished, and the optional
    // inside it holds the problem found, if there was one.
    settingsTasks::run<std::optional<std::string>>(context_.model, check(file),
                                                   [self, file](TaskOutcome<std::optional<std::string>> done) {
                                                       // Without a value there is no verdict, so the file
                                                       // keeps its neutral symbol and no error is shown.
                                                       if (!self || !done.hasValue())
                                                           return;
                                                       notaryKey::takeKeyFileCheck(self->state_, file, done.value());
                                                       self->render();
                                                   });
}

// Doesn't call QDialog::reject(), so the dialog stays open until the owner closes it in answer to
// onClose_.
void NotaryKeyView::reject() {
    // Escape, "Cancel" and the window's close button all go through the owner. A check under way is given up: it
    // may still answer, but its key is never stored over one added since.
    if (state_.working)
        context_.model.cancelNotaryKeySetup();
    if (onClose_)
        onClose_();
}

// Can run after any change and as often as needed, since it derives what is shown from state_
// alone and changes nothing in it.
void NotaryKeyView::render() {
    zone_->display(state_);
    // setText moves the cursor to the end and clears the undo history, so it is called only on a
    // difference, such as a Key ID that useKeyFile has filled in or cleared. After typing, the two
    // are already equal and the cursor stays put.
    if (keyID_->text().toStdString() != state_.keyID)
        keyID_->setText(kit::qs(state_.keyID));
    if (issuerID_->text().toStdString() != state_.issuerID)
        issuerID_->setText(kit::qs(state_.issuerID));
    error_->setVisible(state_.error.has_value());
    error_->setText(kit::qs(state_.error.value_or(std::string())));
    spinner_->setVisible(state_.working);
    checking_->setVisible(state_.working);
    addKey_->setEnabled(notaryKey::canAddKey(state_));
    // Comes last, once the texts and the visibility of the error and the spinner are settled.
    kit::fitSheetToContent(*this);
}

void NotaryKeyView::chooseKeyFile() {
    OpenPanelRequest request;
    request.message = notaryKey::panelMessage;
    request.kind = "notaryKey";
    request.extensions = {"p8"};
    request.directory = downloads_;
    QPointer<NotaryKeyView> self(this);
    context_.dialogs.openPanel(request, nullptr, [self](std::optional<std::filesystem::path> file) {
        // Without a file the state stays as it was, including a file chosen earlier.
        if (!self || !file)
            return;
        // The same order as in drop(): take the file, show it, then start reading it.
        notaryKey::useKeyFile(self->state_, *file);
        self->render();
        self->checkKeyFile();
    });
}

void NotaryKeyView::addKey() {
    // Repeats the condition that enables the button, since the code below dereferences keyFile and
    // a second run must not start while one is working.
    if (!state_.keyFile || !notaryKey::canAddKey(state_))
        return;
    // Set before the task starts: through canAddKey it disables the button, it shows the spinner,
    // and it tells reject() that there is a check to cancel.
    state_.working = true;
    state_.error.reset();
    render();
    // The texts go as typed: the key setup trims them.
    const std::filesystem::path keyFile = *state_.keyFile;
    // The callback can run after the sheet is destroyed, so it has its own copies of the path, the
    // Downloads folder and onClose. The dialog service is held by a plain pointer and has to
    // outlive the task.
    QPointer<NotaryKeyView> self(this);
    settingsTasks::run<void>(context_.model, context_.model.setUpNotaryKey(keyFile, state_.keyID, state_.issuerID),
                             [self, keyFile, dialogs = &context_.dialogs, downloads = downloads_,
                              onClose = onClose_](TaskOutcome<void> done) {
                                 if (self) {
                                     self->state_.working = false;
                                     // A failure leaves the file and both texts in place, so the
                                     // user can correct one and try again.
                                     if (!done.hasValue())
                                         self->state_.error = settingsTasks::message(done.error());
                                     self->render();
                                 }
                                 // A stored key offers the Trash even when the sheet has gone meanwhile (a cancelled
                                 // check stores nothing and never gets here).
                                 if (done.hasValue())
                                     offerToTrashKey(*dialogs, keyFile, downloads, onClose);
                             });
}

// Static, so that it works without a sheet. Both ways through it lead to onClose: with
// "/home/ann/Downloads" as the folder, "/home/ann/keys/k.p8" closes at once, while
// "/home/ann/Downloads/k.p8" asks first.
void NotaryKeyView::offerToTrashKey(DialogService& dialogs, const std::filesystem::path& keyFile,
                                    const std::optional<std::filesystem::path>& downloads,
                                    std::function<void()> onClose) {
    if (!notaryKey::isInside(keyFile, downloads)) {
        if (onClose)
            onClose();
        return;
    }
    AlertRequest request;
    request.messageText = notaryKey::trashTitle;
    request.informativeText = notaryKey::trashQuestion(keyFile);
    // The order counts: the handler below recognizes "Move to Trash" by its index, 0.
    request.buttons = {AlertButton{"Move to Trash"}, AlertButton{"Keep It", false, true}};
    // keyFile is a reference here and the answer can come after this function has returned, so the
    // handler captures a copy.
    dialogs.alert(request, nullptr, [keyFile, onClose = std::move(onClose)](AlertAnswer answer) {
        // Any answer other than the first button leaves the file where it is.
        if (answer.button == 0u) {
            try {
                trash::moveToTrash(keyFile);
            } catch (const std::exception&) {
                // The key is stored either way; a file that can't be moved stays where it is.
            }
        }
        // The sheet closes only once the question is answered.
        if (onClose)
            onClose();
    });
}

} // namespace qm

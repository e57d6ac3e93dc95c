/*
 * Builds alerts, open panels and save panels, shows them without blocking, and hands each result
 * to the caller's callback when the dialog finishes. Both panels take their starting folder from
 * the shared folder memory and write an accepted choice back to it, so the next panel of that kind
 * starts there. They use Qt's widget-based file dialog because the helpers here rearrange its
 * inner widgets. The open panel also treats folders with certain extensions as single files, which
 * takes its own accept logic, icon provider and button title.
 */
#include "Quillmark/UI/Presentation/QtDialogService.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Presentation/AlertDialog.hpp"

#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Only the part after the last dot is compared, in lower case, so the list must hold lower-case
// extensions without a dot: Notes.TXT matches txt, and a.tar.gz counts as gz. An empty list
// matches nothing.
bool hasExtension(const QString& path, const std::vector<std::string>& extensions) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::any_of(extensions.begin(), extensions.end(), [&](const auto& e) { return suffix == q(e); });
}

// Extensions txt and md give "Files (*.txt *.md)".
QString nameFilter(const std::vector<std::string>& extensions) {
    QStringList patterns;
    for (const auto& extension : extensions)
        patterns << QStringLiteral("*.") + q(extension);
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

/// Tells a screen reader Qt's file dialog as a person reads it: the message first, the places before the files, the
/// file type's row before the buttons beside both rows, and the two pickers named by their labels.
void readPanelInOrder(QFileDialog& dialog) {
    // Looks parts up by the object names Qt gives them inside its dialog. A name that isn't found
    // gives null, so each step below checks and skips on its own.
    const auto part = [&dialog](const char* name) { return dialog.findChild<QWidget*>(QLatin1String(name)); };
    const QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The order of sibling widgets is what gets changed here: going under the first child makes
    // the message the first one. The grid still decides where things appear.
    if (QWidget* message = part("panelMessage"); message != nullptr && !children.isEmpty())
        message->stackUnder(children.front());
    if (QWidget* places = part("sidebar"); places != nullptr && part("frame") != nullptr)
        places->stackUnder(part("frame"));
    if (QWidget* buttons = part("buttonBox"))
        buttons->raise();
    for (const auto& [label, picker] : {std::pair("lookInLabel", "lookInCombo"), {"fileTypeLabel", "fileTypeCombo"}})
        if (auto* text = qobject_cast<QLabel*>(part(label)); text != nullptr && part(picker) != nullptr)
            text->setBuddy(part(picker));
}

/// Shows a dialog: window-modal on the window, else application-modal; never a nested event loop.
void present(QDialog& dialog, QWidget* window) {
    // Callers create dialogs with new and never delete them; this attribute frees them after
    // closing. The deletion is deferred, so handlers of finished can still read the dialog.
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    if (window != nullptr) {
        dialog.open();
    } else {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
    }
}

/// Lists a package as one item: a file's icon, and its kind where a folder's would be.
class PackageIcons final : public QFileIconProvider {
public:
    explicit PackageIcons(std::vector<std::string> extensions) : extensions_(std::move(extensions)) {}

    QIcon icon(const QFileInfo& info) const override {
        return isPackage(info) ? QFileIconProvider::icon(QAbstractFileIconProvider::File)
                               : QFileIconProvider::icon(info);
    }
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QString type(const QFileInfo& info) const override {
        if (!isPackage(info))
            return QFileIconProvider::type(info);
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("xcodeproj"))
            return QStringLiteral("Xcode Project");
        if (suffix == QLatin1String("xcworkspace"))
            return QStringLiteral("Xcode Workspace");
        if (suffix == QLatin1String("app"))
            return QStringLiteral("Application");
        return QStringLiteral("Package");
    }

private:
    // Both tests are needed: a plain file with a package's extension keeps its normal icon and
    // type.
    bool isPackage(const QFileInfo& info) const { return info.isDir() && hasExtension(info.filePath(), extensions_); }

    std::vector<std::string> extensions_;
};

} // namespace

void QtDialogService::alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) {
    auto* box = new kit::AlertDialog(request, window);
    // The box is also the connection's context, so the handler and the callback it holds go away
    // with it. The callback may be empty.
    QObject::connect(box, &QDialog::finished, box, [box, onAnswer = std::move(onAnswer)](int) {
        if (onAnswer)
            onAnswer(box->answer());
    });
    present(*box, window);
    // Null when the alert has no text field. Selecting the text lets typing replace it at once.
    if (auto* field = box->textField()) {
        field->setFocus();
        field->selectAll();
    }
}

void QtDialogService::openPanel(const OpenPanelRequest& request, QWidget* window,
                                std::function<void(std::optional<std::filesystem::path>)> onAnswer) {
    // The dialog's constructor resolves the folder again with a fresh PanelFolders that remembers
    // nothing, so the remembered folder has to be settled here and passed on as the one asked for.
    OpenPanelRequest starting = request;
    starting.directory = folders_.startFolder(request.directory, request.kind);
    auto* dialog = new PackageFileDialog(starting, window);
    // The handler keeps this pointer into the service, so the service must outlive its open
    // panels. The request is captured by copy, since the caller's reference may be gone by the
    // time the panel finishes.
    kit::PanelFolders* folders = &folders_;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, folders, request, onAnswer = std::move(onAnswer)](int result) {
                         // Cancelling gives no path, leaves the remembered folder alone and still
                         // calls back.
                         const auto chosen = result == QDialog::Accepted ? dialog->chosen() : std::nullopt;
                         // A package chosen as a file records the folder around it:
                         // /p/App.xcodeproj records /p. Only a panel that chooses folders records
                         // the choice itself.
                         if (chosen)
                             folders->remember(request.kind, *chosen, request.chooseFolders);
                         if (onAnswer)
                             onAnswer(chosen);
                     });
    present(*dialog, window);
}

void QtDialogService::savePanel(const SavePanelRequest& request, QWidget* window,
                                std::function<void(std::optional<std::filesystem::path>)> onAnswer) {
    auto* dialog = new QFileDialog(window);
    dialog->setObjectName(QStringLiteral("savePanel"));
    // Must come before the message and reading order are set up, because both work on the widgets
    // of Qt's own dialog, which a native one wouldn't show.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Named for what it does, as a Mac's panel is: the message is shown inside it, not read as its name.
    dialog->setWindowTitle(QStringLiteral("Save"));
    dialog->setDirectory(q(folders_.startFolder(request.directory, request.kind).string()));
    // The message has to exist before readPanelInOrder, which finds it by name.
    addPanelMessage(*dialog, q(request.message));
    readPanelInOrder(*dialog);
    if (!request.extension.empty()) {
        dialog->setNameFilter(nameFilter({request.extension}));
        // Added to a name typed without an extension: with txt, Notes becomes Notes.txt.
        dialog->setDefaultSuffix(q(request.extension));
    }
    dialog->selectFile(q(request.proposedName));
    kit::PanelFolders* folders = &folders_;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, folders, kind = request.kind, onAnswer = std::move(onAnswer)](int result) {
                         std::optional<std::filesystem::path> chosen;
                         if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                             chosen = std::filesystem::path(dialog->selectedFiles().first().toStdString());
                         // A save always names a file, so the folder that holds it is remembered.
                         if (chosen)
                             folders->remember(kind, *chosen, false);
                         if (onAnswer)
                             onAnswer(chosen);
                     });
    present(*dialog, window);
}

void addPanelMessage(QFileDialog& dialog, const QString& message) {
    if (message.isEmpty())
        return;
    // Without a grid there is no row to move, and the dialog is left as it was.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr)
        return;
    // Qt's own dialog lays itself out in a grid: every row moves down one, and the message takes the first.
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    int columns = 1;
    // Taking an item out shifts the rest down, so index 0 is read until the grid is empty. The
    // position must be read before the item is taken, as the grid forgets it then.
    while (grid->count() > 0) {
        Placed each{};
        grid->getItemPosition(0, &each.row, &each.column, &each.rowSpan, &each.columnSpan);
        each.item = grid->takeAt(0);
        // An item in column 1 spanning 2 columns makes the grid at least 3 wide, and the message
        // spans them all.
        columns = std::max(columns, each.column + each.columnSpan);
        placed.push_back(each);
    }
    auto* label = kit::bodyLabel(message);
    label->setObjectName(QStringLiteral("panelMessage"));
    label->setContentsMargins(0, 0, 0, 6);
    grid->addWidget(label, 0, 0, 1, columns);
    // Taken items belong to nobody until they are added back here, so nothing may return between
    // the two loops.
    for (const Placed& each : placed)
        grid->addItem(each.item, each.row + 1, each.column, each.rowSpan, each.columnSpan);
}

PackageFileDialog::PackageFileDialog(const OpenPanelRequest& request, QWidget* parent)
    : QFileDialog(parent), extensions_(request.extensions), packageExtensions_(request.packageExtensions),
      chooseFolders_(request.chooseFolders) {
    setObjectName(QStringLiteral("openPanel"));
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(chooseFolders_ ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (chooseFolders_)
        setOption(QFileDialog::ShowDirsOnly);
    // Never the working folder, which Qt's dialog would otherwise start in.
    setDirectory(q(kit::PanelFolders().startFolder(request.directory, request.kind).string()));
    setWindowTitle(QStringLiteral("Open"));
    addPanelMessage(*this, q(request.message));
    readPanelInOrder(*this);
    // Without a prompt, prompt_ stays empty and relabelLater does nothing, leaving the button to
    // Qt.
    if (!request.prompt.empty()) {
        prompt_ = kit::actionTitle(q(request.prompt));
        setLabelText(QFileDialog::Accept, prompt_);
    }
    if (!request.extensions.empty())
        setNameFilter(nameFilter(request.extensions));
    if (!packageExtensions_.empty()) {
        // The dialog doesn't take ownership of an icon provider, so the member keeps it alive.
        icons_ = std::make_unique<PackageIcons>(packageExtensions_);
        setIconProvider(icons_.get());
        // The selection can change by a click in the list or by typing a name, so both lead to the
        // relabelling.
        connect(this, &QFileDialog::currentChanged, this, [this](const QString&) { relabelLater(); });
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(name, &QLineEdit::textChanged, this, [this] { relabelLater(); });
    }
    // Opening a package (a double click) chooses it instead of entering it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (!isPackage(folder))
            return;
        // The dialog is already inside the package when this signal arrives, so it first steps
        // back to the folder around it: from /p/App.xcodeproj to /p.
        setDirectory(QFileInfo(folder).absolutePath());
        choose(folder);
    });
}

bool PackageFileDialog::isPackage(const QString& path) const {
    return QFileInfo(path).isDir() && hasExtension(path, packageExtensions_);
}

QPushButton* PackageFileDialog::acceptButton() const {
    // Null if the button box isn't found or has no Open button; callers must check.
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box != nullptr ? box->button(QDialogButtonBox::Open) : nullptr;
}

// The queued call reads the selection when it runs, not when it was asked for, so several calls in
// a row end with the same title. It is dropped if the dialog is destroyed first. For anything but
// a package the button is left as Qt set it.
void PackageFileDialog::relabelLater() {
    if (prompt_.isEmpty())
        return;
    // After Qt's dialog has titled the button for the new selection.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QStringList selected = selectedFiles();
            QPushButton* button = acceptButton();
            if (button != nullptr && !selected.isEmpty() && isPackage(selected.first())) {
                button->setText(prompt_);
                button->setIcon(QIcon());
            }
        },
        Qt::QueuedConnection);
}

// With no extensions listed, every existing file is allowed.
bool PackageFileDialog::isAllowedFile(const QString& path) const {
    const QFileInfo info(path);
    return info.isFile() && (extensions_.empty() || hasExtension(path, extensions_));
}

// Replaces Qt's handling of the accept button. A path that fits no case, including an empty
// selection, leaves the panel open with nothing chosen.
void PackageFileDialog::accept() {
    const QStringList selected = selectedFiles();
    const QString path = selected.isEmpty() ? QString() : selected.first();
    // Here even a folder with a package extension is just a folder, and accepting takes it instead
    // of entering it.
    if (chooseFolders_) {
        if (QFileInfo(path).isDir())
            choose(path);
        return;
    }
    // Tested before the plain folder case below, because a package is a folder too and would be
    // entered there.
    if (isPackage(path)) {
        choose(path);
        return;
    }
    if (QFileInfo(path).isDir()) {
        QFileDialog::accept(); // enters the folder
        return;
    }
    if (isAllowedFile(path))
        choose(path);
}

// The path is stored first, because accepting emits finished and its handler reads chosen().
// QDialog's accept is called directly, since Qt's file dialog would enter a folder instead of
// closing on it.
void PackageFileDialog::choose(const QString& path) {
    chosen_ = std::filesystem::path(QFileInfo(path).absoluteFilePath().toStdString());
    QDialog::accept();
}

} // namespace qm

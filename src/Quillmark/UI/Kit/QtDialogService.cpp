/*
 * Shows alerts and file panels without blocking: each service method builds a dialog, connects its
 * finished signal, shows it through present and returns, and onAnswer is called later. A cancelled
 * panel answers with no path. Both panels take their starting folder from folders_ and tell it of
 * an accepted choice. PackageFileDialog redefines accepting, so that a folder with a package's
 * extension is chosen like a file instead of being entered.
 */
#include "Quillmark/UI/Kit/QtDialogService.hpp"

#include "Quillmark/UI/Kit/AlertDialog.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The suffix is what follows the last dot, in lower case, while the extensions are compared as
// given: "Notes.ZIP" matches "zip", but an entry written "ZIP" or ".zip" matches nothing.
bool hasExtension(const QString& path, const std::vector<std::string>& extensions) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::any_of(extensions.begin(), extensions.end(), [&](const auto& e) { return suffix == q(e); });
}

// The extensions "zip" and "txt" give "Files (*.zip *.txt)", the form Qt reads its patterns from.
QString nameFilter(const std::vector<std::string>& extensions) {
    QStringList patterns;
    for (const auto& extension : extensions)
        patterns << QStringLiteral("*.") + q(extension);
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

/// Shows a dialog: window-modal on the window, else application-modal; never a nested event loop.
void present(QDialog& dialog, QWidget* window) {
    // Closing deletes the dialog only once control is back in the event loop, so a finished
    // handler can still read the answer from it.
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    if (window != nullptr) {
        dialog.open();
    } else {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
    }
}

} // namespace

void QtDialogService::alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) {
    auto* box = new kit::AlertDialog(request, window);
    // The box is also the connection's context, so the handler can't run with a pointer to a
    // deleted box.
    QObject::connect(box, &QDialog::finished, box, [box, onAnswer = std::move(onAnswer)](int) {
        if (onAnswer)
            onAnswer(box->answer());
    });
    present(*box, window);
    // The field's text starts out selected, so typing replaces it.
    if (auto* field = box->textField()) {
        field->setFocus();
        field->selectAll();
    }
}

void QtDialogService::openPanel(const OpenPanelRequest& request, QWidget* window,
                                std::function<void(std::optional<std::filesystem::path>)> onAnswer) {
    OpenPanelRequest starting = request;
    starting.directory = folders_.startFolder(request.directory, request.kind);
    auto* dialog = new PackageFileDialog(starting, window);
    // The handler runs after this method has returned and holds a plain pointer, so the object
    // behind folders_ must outlive the open panel.
    kit::PanelFolders* folders = &folders_;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, folders, request, onAnswer = std::move(onAnswer)](int result) {
                         // The choice is remembered before onAnswer runs, so a panel opened from
                         // inside the callback finds folders_ up to date.
                         const auto chosen = result == QDialog::Accepted ? dialog->chosen() : std::nullopt;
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
    // Has to come before addPanelMessage, which needs the grid layout of Qt's own dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(q(request.message));
    dialog->setDirectory(q(folders_.startFolder(request.directory, request.kind).string()));
    addPanelMessage(*dialog, q(request.message));
    if (!request.extension.empty()) {
        dialog->setNameFilter(nameFilter({request.extension}));
        // Qt adds the suffix only to a name without one: with "zip", "Notes" becomes "Notes.zip"
        // and "Notes.txt" stays as typed.
        dialog->setDefaultSuffix(q(request.extension));
    }
    dialog->selectFile(q(request.proposedName));
    kit::PanelFolders* folders = &folders_;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, folders, kind = request.kind, onAnswer = std::move(onAnswer)](int result) {
                         // Stays empty on cancel, so nothing is remembered and onAnswer gets no
                         // path.
                         std::optional<std::filesystem::path> chosen;
                         if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                             chosen = std::filesystem::path(dialog->selectedFiles().first().toStdString());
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
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // A dialog laid out in any other way is left as it is, without the message.
    if (grid == nullptr)
        return;
    // Qt's own dialog lays itself out in a grid: every row moves down one, and the message takes the first.
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    int columns = 1;
    // A grid can't insert a row, so it is emptied and filled again. Index 0 is right each time
    // because takeAt moves the remaining items up, and the position has to be read before the item
    // is taken.
    while (grid->count() > 0) {
        Placed each{};
        grid->getItemPosition(0, &each.row, &each.column, &each.rowSpan, &each.columnSpan);
        each.item = grid->takeAt(0);
        // An item in column 1 that spans 2 needs 1 + 2 = 3 columns; the largest such sum lets the
        // message span the full width.
        columns = std::max(columns, each.column + each.columnSpan);
        placed.push_back(each);
    }
    auto* label = kit::bodyLabel(message);
    label->setObjectName(QStringLiteral("panelMessage"));
    label->setContentsMargins(0, 0, 0, 6);
    grid->addWidget(label, 0, 0, 1, columns);
    // Until addItem gives them back to the grid, the taken items belong to nobody, so each one
    // must be returned.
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
    setWindowTitle(q(request.message));
    addPanelMessage(*this, q(request.message));
    if (!request.prompt.empty())
        setLabelText(QFileDialog::Accept, kit::actionTitle(q(request.prompt)));
    if (!request.extensions.empty())
        setNameFilter(nameFilter(request.extensions));
    // Opening a package (a double click) chooses it instead of entering it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        // An ordinary folder stays entered. For a package the dialog has already moved inside by
        // now, so it is first set back to the folder that holds it.
        if (!isPackage(folder))
            return;
        setDirectory(QFileInfo(folder).absolutePath());
        choose(folder);
    });
}

// A package is a folder on disk with a listed extension: with "app" listed, a folder "Tally.app"
// is one and a plain file of that name isn't. With an empty list no folder is a package.
bool PackageFileDialog::isPackage(const QString& path) const {
    return QFileInfo(path).isDir() && hasExtension(path, packageExtensions_);
}

// Checked here as well as in the name filter, since a typed name isn't held to the filter. No
// extensions means that every file will do.
bool PackageFileDialog::isAllowedFile(const QString& path) const {
    const QFileInfo info(path);
    return info.isFile() && (extensions_.empty() || hasExtension(path, extensions_));
}

// Runs when the user confirms. In folder mode it takes any folder, packages included. Otherwise a
// package or an allowed file is chosen and an ordinary folder is entered. Anything else, an empty
// selection too, returns without closing, so the dialog stays open.
void PackageFileDialog::accept() {
    const QStringList selected = selectedFiles();
    const QString path = selected.isEmpty() ? QString() : selected.first();
    if (chooseFolders_) {
        if (QFileInfo(path).isDir())
            choose(path);
        return;
    }
    // Must come before the plain folder test, which a package passes too and which would enter it.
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

void PackageFileDialog::choose(const QString& path) {
    // Set before accepting, because that emits finished, and the handler in openPanel then asks
    // for the chosen path.
    chosen_ = std::filesystem::path(QFileInfo(path).absoluteFilePath().toStdString());
    // Calls QDialog's accept by name: this class's own would come back here through choose without
    // end, and QFileDialog's would judge the selection again.
    QDialog::accept();
}

} // namespace qm

#include "Quillmark/UI/Kit/QtDialogService.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

bool hasExtension(const QString& path, const std::vector<std::string>& extensions) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::any_of(extensions.begin(), extensions.end(), [&](const auto& e) { return suffix == q(e); });
}

QString nameFilter(const std::vector<std::string>& extensions) {
    QStringList patterns;
    for (const auto& extension : extensions)
        patterns << QStringLiteral("*.") + q(extension);
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

/// Shows a dialog: window-modal on the window, else application-modal; never a nested event loop.
void present(QDialog& dialog, QWidget* window) {
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    if (window != nullptr) {
        dialog.open();
    } else {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
    }
}

/// Puts the text field between the texts and the buttons of a message box.
void insertTextField(QMessageBox& box, QLineEdit& field) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (grid == nullptr || buttons == nullptr) {
        box.layout()->addWidget(&field);
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(buttons);
    // The texts' column: the field lines up under the informative text.
    int textColumn = 2;
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int r = 0, c = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(text), &r, &c, &rs, &cs);
        textColumn = c;
    }
    grid->addWidget(&field, row, textColumn, 1, std::max(1, grid->columnCount() - textColumn));
    grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
}

} // namespace

QMessageBox* QtDialogService::makeAlert(const AlertRequest& request, QWidget* window) {
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("alert"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Quillmark"));
    switch (request.style) {
    case AlertStyle::informational:
        box->setIcon(QMessageBox::Information);
        break;
    case AlertStyle::warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case AlertStyle::critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    box->setText(q(request.messageText));
    box->setInformativeText(q(request.informativeText));
    if (request.checkBox) {
        auto* check = new QCheckBox(kit::actionTitle(q(request.checkBox->title)));
        check->setObjectName(QStringLiteral("alertCheckBox"));
        check->setChecked(request.checkBox->checked);
        box->setCheckBox(check);
    }
    const std::vector<AlertButton> buttons =
        request.buttons.empty() ? std::vector<AlertButton>{AlertButton{"OK"}} : request.buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& spec = buttons[i];
        const auto role = spec.cancels       ? QMessageBox::RejectRole
                          : spec.destructive ? QMessageBox::DestructiveRole
                                             : QMessageBox::AcceptRole;
        auto* button = box->addButton(kit::actionTitle(q(spec.title)), role);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setProperty("qmButtonIndex", static_cast<qulonglong>(i));
        if (i == 0)
            box->setDefaultButton(button);
        if (spec.cancels)
            box->setEscapeButton(button);
    }
    if (request.textField) {
        auto* field = new QLineEdit(q(request.textField->text));
        field->setObjectName(QStringLiteral("alertTextField"));
        field->setPlaceholderText(q(request.textField->placeholder));
        field->setAccessibleName(q(request.textField->accessibleName));
        field->setMinimumWidth(260);
        insertTextField(*box, *field);
    }
    // Whatever Qt guesses, no text of an alert is read as markup.
    for (auto* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // The headline is bold, as alerts' headlines are.
    if (auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
    }
    return box;
}

AlertAnswer QtDialogService::answerOf(QMessageBox& box) {
    AlertAnswer answer;
    if (auto* clicked = box.clickedButton()) {
        const QVariant index = clicked->property("qmButtonIndex");
        if (index.isValid())
            answer.button = static_cast<std::size_t>(index.toULongLong());
    }
    if (auto* field = box.findChild<QLineEdit*>(QStringLiteral("alertTextField")))
        answer.text = field->text().toStdString();
    if (auto* check = box.checkBox())
        answer.checked = check->isChecked();
    return answer;
}

void QtDialogService::alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) {
    auto* box = makeAlert(request, window);
    QObject::connect(box, &QDialog::finished, box, [box, onAnswer = std::move(onAnswer)](int) {
        if (onAnswer)
            onAnswer(answerOf(*box));
    });
    present(*box, window);
    if (auto* field = box->findChild<QLineEdit*>(QStringLiteral("alertTextField"))) {
        field->setFocus();
        field->selectAll();
    }
}

void QtDialogService::openPanel(const OpenPanelRequest& request, QWidget* window,
                                std::function<void(std::optional<std::filesystem::path>)> onAnswer) {
    auto* dialog = new PackageFileDialog(request, window);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onAnswer = std::move(onAnswer)](int result) {
        if (onAnswer)
            onAnswer(result == QDialog::Accepted ? dialog->chosen() : std::nullopt);
    });
    present(*dialog, window);
}

void QtDialogService::savePanel(const SavePanelRequest& request, QWidget* window,
                                std::function<void(std::optional<std::filesystem::path>)> onAnswer) {
    auto* dialog = new QFileDialog(window);
    dialog->setObjectName(QStringLiteral("savePanel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(q(request.message));
    if (!request.extension.empty()) {
        dialog->setNameFilter(nameFilter({request.extension}));
        dialog->setDefaultSuffix(q(request.extension));
    }
    dialog->selectFile(q(request.proposedName));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onAnswer = std::move(onAnswer)](int result) {
        std::optional<std::filesystem::path> chosen;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = std::filesystem::path(dialog->selectedFiles().first().toStdString());
        if (onAnswer)
            onAnswer(chosen);
    });
    present(*dialog, window);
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
    if (request.directory)
        setDirectory(QString::fromStdString(request.directory->string()));
    setWindowTitle(q(request.message));
    if (!request.prompt.empty())
        setLabelText(QFileDialog::Accept, kit::actionTitle(q(request.prompt)));
    if (!request.extensions.empty())
        setNameFilter(nameFilter(request.extensions));
    // Opening a package (a double click) chooses it instead of entering it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (!isPackage(folder))
            return;
        setDirectory(QFileInfo(folder).absolutePath());
        choose(folder);
    });
}

bool PackageFileDialog::isPackage(const QString& path) const {
    return QFileInfo(path).isDir() && hasExtension(path, packageExtensions_);
}

bool PackageFileDialog::isAllowedFile(const QString& path) const {
    const QFileInfo info(path);
    return info.isFile() && (extensions_.empty() || hasExtension(path, extensions_));
}

void PackageFileDialog::accept() {
    const QStringList selected = selectedFiles();
    const QString path = selected.isEmpty() ? QString() : selected.first();
    if (chooseFolders_) {
        if (QFileInfo(path).isDir())
            choose(path);
        return;
    }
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
    chosen_ = std::filesystem::path(QFileInfo(path).absoluteFilePath().toStdString());
    QDialog::accept();
}

} // namespace qm

#include "Quillmark/UI/Kit/DesktopWorkspace.hpp"

#include "Diagnostics/DiagnosticLog.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <system_error>

namespace qm {

namespace {

const DiagnosticLog& log() {
    static const DiagnosticLog log{"app"};
    return log;
}

void openFolder(const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

} // namespace

std::optional<std::filesystem::path> DesktopWorkspace::defaultEditor() {
    std::error_code error;
    const std::filesystem::path xed("/usr/bin/xed");
    if (std::filesystem::is_regular_file(xed, error))
        return xed;
    return std::nullopt;
}

DesktopWorkspace::DesktopWorkspace(std::optional<std::filesystem::path> editor) : editor_(std::move(editor)) {}

void DesktopWorkspace::copyToClipboard(const std::string& text) {
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

bool DesktopWorkspace::openLink(const std::string& address) {
    if (!workspace::isOpenableLink(address)) {
        log().notice("Not opening an address that isn't a web or mail address");
        return false;
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

bool DesktopWorkspace::reveal(const std::filesystem::path& item) {
    if (!workspace::isAcceptablePath(item)) {
        log().notice("Not showing a path that isn't absolute or climbs with ..");
        return false;
    }
    const auto parent = item.parent_path();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(parent);
        return true;
    }
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(item.string())).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [parent](QDBusPendingCallWatcher* done) {
        if (QDBusPendingReply<> reply = *done; reply.isError())
            openFolder(parent);
        done->deleteLater();
    });
    return true;
}

bool DesktopWorkspace::openFile(const std::filesystem::path& file) {
    if (!workspace::isAcceptablePath(file))
        return false;
    if (!workspace::mayOpenDirectly(file))
        return reveal(file);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

bool DesktopWorkspace::openInEditor(const std::filesystem::path& file, std::optional<std::int64_t> line) {
    if (!workspace::isAcceptablePath(file))
        return false;
    // An absolute path starts with "/", so the editor can never read it as an option.
    if (line && editor_ &&
        QProcess::startDetached(
            QString::fromStdString(editor_->string()),
            {QStringLiteral("--line"), QString::number(*line), QString::fromStdString(file.string())}))
        return true;
    return openFile(file);
}

} // namespace qm

/*
 * Hands requests to the desktop's own programs: text to the clipboard, addresses and files to
 * whatever opens them, drafts to the mail composer. Links, paths and drafts are checked first, and
 * a refused one returns false with nothing started. Opening falls back in steps: `openInEditor`
 * turns to `openFile` when no editor starts, and `openFile` turns to `reveal` for a file that may
 * not be opened directly. True means that the request was handed on, not that the user has seen
 * its result.
 */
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
    // With the `error_code` overload, a path that can't be looked up counts as no editor instead
    // of throwing.
    if (std::filesystem::is_regular_file(xed, error))
        return xed;
    return std::nullopt;
}

std::optional<std::filesystem::path> DesktopWorkspace::defaultMailComposer() {
    std::error_code error;
    const std::filesystem::path composer("/usr/bin/xdg-email");
    if (std::filesystem::is_regular_file(composer, error))
        return composer;
    return std::nullopt;
}

DesktopWorkspace::DesktopWorkspace(std::optional<std::filesystem::path> editor,
                                   std::optional<std::filesystem::path> mailComposer)
    : editor_(std::move(editor)), mailComposer_(std::move(mailComposer)) {}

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
    // `StrictMode` turns a malformed address into an invalid URL, where Qt's tolerant parsing
    // would repair it into something other than the text checked above.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

bool DesktopWorkspace::reveal(const std::filesystem::path& item) {
    if (!workspace::isAcceptablePath(item)) {
        log().notice("Not showing a path that isn't absolute or climbs with ..");
        return false;
    }
    // Copied into the reply handler below, which runs after this method has returned.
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
    // The call is asynchronous, so a slow file manager doesn't block the interface; after 5000 ms
    // without an answer it ends as an error, and the parent folder opens instead. The handler
    // captures just that folder and has the watcher as its context, so it doesn't need this
    // workspace to be alive still.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [parent](QDBusPendingCallWatcher* done) {
        if (QDBusPendingReply<> reply = *done; reply.isError())
            openFolder(parent);
        // The watcher has no parent, so it must free itself, and later rather than now because its
        // own signal is still being delivered.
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
    QStringList arguments;
    if (line)
        arguments << QStringLiteral("--line") << QString::number(*line);
    arguments << QString::fromStdString(file.string());
    if (editor_ && QProcess::startDetached(QString::fromStdString(editor_->string()), arguments))
        return true;
    // Reached with no editor or one that couldn't be started; the line number is lost on this way.
    return openFile(file);
}

std::optional<std::vector<std::string>> DesktopWorkspace::mailArguments(const MailDraft& draft) {
    if (draft.recipient.empty() || draft.recipient.front() == '-')
        return std::nullopt;
    // Each value is an argument of its own, right after its option, so a subject that begins with
    // a dash still stands in the subject's place.
    std::vector<std::string> arguments{"--utf8", "--subject", draft.subject, "--body", draft.body};
    for (const auto& attachment : draft.attachments) {
        // One refused path gives up the whole draft, so no mail starts with an attachment silently
        // left out.
        if (!workspace::isAcceptablePath(attachment))
            return std::nullopt;
        arguments.insert(arguments.end(), {"--attach", attachment.string()});
    }
    arguments.push_back(draft.recipient);
    return arguments;
}

bool DesktopWorkspace::composeMail(const MailDraft& draft) {
    if (!mailComposer_)
        return false;
    const auto arguments = mailArguments(draft);
    if (!arguments) {
        log().notice("Not starting a mail whose recipient or attachment could be misread");
        return false;
    }
    QStringList list;
    for (const auto& argument : *arguments)
        list << QString::fromStdString(argument);
    // The list goes to the program without a shell, so spaces and quotes in a subject or body
    // don't split an argument.
    return QProcess::startDetached(QString::fromStdString(mailComposer_->string()), list);
}

} // namespace qm

#include "Quillmark/UI/Desktop/DesktopWorkspace.hpp"

#include "Diagnostics/DiagnosticLog.hpp"

#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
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

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

/// The pointer shows a hand-over on its way while any is.
struct DesktopWorkspace::Busy {
    int onTheirWay = 0;

    void begin() {
        if (onTheirWay++ == 0)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }
    void end() {
        if (onTheirWay > 0 && --onTheirWay == 0)
            QGuiApplication::restoreOverrideCursor();
    }
    ~Busy() {
        if (onTheirWay > 0)
            QGuiApplication::restoreOverrideCursor();
    }
};

/// One hand-over on its way, until it arrived (its program ended, the file manager answered) or the busy limit
/// passed, whichever comes first. Ending it again does nothing; so does ending it once the workspace is gone.
class DesktopWorkspace::HandOverWait {
public:
    explicit HandOverWait(std::weak_ptr<Busy> busy) : busy_(std::move(busy)) {}
    void end() {
        if (ended_)
            return;
        ended_ = true;
        if (const auto busy = busy_.lock())
            busy->end();
    }

private:
    std::weak_ptr<Busy> busy_;
    bool ended_ = false;
};

std::optional<std::filesystem::path> DesktopWorkspace::defaultEditor() {
    std::error_code error;
    const std::filesystem::path xed("/usr/bin/xed");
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

std::filesystem::path DesktopWorkspace::defaultOpener() {
    return "/usr/bin/xdg-open";
}

DesktopWorkspace::DesktopWorkspace(std::optional<std::filesystem::path> editor,
                                   std::optional<std::filesystem::path> mailComposer, std::filesystem::path opener,
                                   std::optional<std::string> desktopBus, Scheduler* scheduler)
    : editor_(std::move(editor)), mailComposer_(std::move(mailComposer)), opener_(std::move(opener)),
      desktopBus_(std::move(desktopBus)),
      ownScheduler_(scheduler == nullptr ? std::make_unique<QtScheduler>() : nullptr),
      scheduler_(scheduler != nullptr ? scheduler : ownScheduler_.get()), busy_(std::make_shared<Busy>()) {}

DesktopWorkspace::~DesktopWorkspace() {
    // Hand-over programs still running end with the workspace; what they report then reaches nobody.
    setOnFailure({});
}

int DesktopWorkspace::running() const {
    return static_cast<int>(children_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly).size());
}

std::shared_ptr<DesktopWorkspace::HandOverWait> DesktopWorkspace::startWait() {
    busy_->begin();
    auto wait = std::make_shared<HandOverWait>(busy_);
    scheduler_->schedule(busyLimit, children_, [wait] { wait->end(); });
    return wait;
}

void DesktopWorkspace::launch(const std::filesystem::path& program, const QStringList& arguments,
                              std::function<void()> failed) {
    auto* process = new QProcess(&children_);
    process->setProgram(q(program));
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    if (desktopBus_) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(*desktopBus_));
        process->setProcessEnvironment(environment);
    }
    // What the desktop's scripts print is for the log: a terminal that started Quillmark shows none of it.
    process->setProcessChannelMode(QProcess::MergedChannels);
    const std::string name = program.filename().string();
    auto finish = [process, name, failed, wait = startWait()](bool ok, const QString& why) {
        const QString said = QString::fromLocal8Bit(process->readAll()).trimmed();
        if (!said.isEmpty())
            log().notice(name + " said: " + said.toStdString());
        if (!ok) {
            log().notice(name + " didn't hand over: " + why.toStdString());
            if (failed)
                failed();
        }
        wait->end();
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0, QStringLiteral("exit status %1").arg(code));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false, process->errorString());
    });
    process->start();
}

void DesktopWorkspace::open(const QString& target, HandOverFailure failure) {
    // A target never starts with "-" here (an absolute path or a checked address), so xdg-open can't take it for
    // an option.
    launch(opener_, {target}, [this, failure] { reportFailure(failure); });
}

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
    open(QUrl(QString::fromStdString(address), QUrl::StrictMode).toString(QUrl::FullyEncoded),
         HandOverFailure{HandOverFailure::Kind::address, address, {}});
    return true;
}

bool DesktopWorkspace::reveal(const std::filesystem::path& item) {
    if (!workspace::isAcceptablePath(item)) {
        log().notice("Not showing a path that isn't absolute or climbs with ..");
        return false;
    }
    const auto parent = item.parent_path();
    // Without a file manager, the folder that holds the item, opened by the desktop; without that either, the path
    // to copy.
    auto openParent = [this, parent, item] {
        open(q(parent), HandOverFailure{HandOverFailure::Kind::item, item.string(), {}});
    };
    // Qt keeps one connection per name for the whole process: the name carries the address, so each bus has its own.
    auto bus = desktopBus_ ? QDBusConnection::connectToBus(QString::fromStdString(*desktopBus_),
                                                           QStringLiteral("qm-desktop-bus ") +
                                                               QString::fromStdString(*desktopBus_))
                           : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openParent();
        return true;
    }
    // Only a file manager that runs is asked. One the bus would have to start, or can't, kept the user waiting
    // for the whole call before the folder opened.
    const auto wait = startWait();
    auto owner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << fileManagerName;
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(owner), &children_);
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, asked,
                     [this, bus, item, openParent, wait](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         if (const QDBusPendingReply<bool> runs = *done; runs.isError() || !runs.value()) {
                             openParent();
                             wait->end();
                             return;
                         }
                         showInFileManager(bus, item, openParent, wait);
                     });
    return true;
}

void DesktopWorkspace::showInFileManager(const QDBusConnection& bus, const std::filesystem::path& item,
                                         std::function<void()> instead, std::shared_ptr<HandOverWait> wait) {
    auto call = QDBusMessage::createMethodCall(fileManagerName, QStringLiteral("/org/freedesktop/FileManager1"),
                                               fileManagerName, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(item.string())).toString()} << QString();
    // The limit is the scheduler's: the bus's own timeout is only the last resort for a call nobody answers.
    auto settled = std::make_shared<bool>(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &children_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [settled, instead, wait](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         // An answer after the limit comes too late: the folder was opened instead.
                         if (*settled)
                             return;
                         *settled = true;
                         if (QDBusPendingReply<> reply = *done; reply.isError())
                             instead();
                         wait->end();
                     });
    scheduler_->schedule(fileManagerLimit, children_, [settled, instead, wait] {
        if (*settled)
            return;
        *settled = true;
        log().notice("The file manager didn't answer in time; its folder is opened instead");
        instead();
        wait->end();
    });
}

bool DesktopWorkspace::openFile(const std::filesystem::path& file) {
    if (!workspace::isAcceptablePath(file))
        return false;
    if (!workspace::mayOpenDirectly(file))
        return reveal(file);
    open(q(file), HandOverFailure{HandOverFailure::Kind::file, file.string(), {}});
    return true;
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
    return openFile(file);
}

std::optional<std::vector<std::string>> DesktopWorkspace::mailArguments(const MailDraft& draft) {
    if (draft.recipient.empty() || draft.recipient.front() == '-')
        return std::nullopt;
    std::vector<std::string> arguments{"--utf8", "--subject", draft.subject, "--body", draft.body};
    for (const auto& attachment : draft.attachments) {
        if (!workspace::isAcceptablePath(attachment))
            return std::nullopt;
        arguments.insert(arguments.end(), {"--attach", attachment.string()});
    }
    arguments.push_back(draft.recipient);
    return arguments;
}

bool DesktopWorkspace::composeMail(const MailDraft& draft) {
    // A composer that isn't there is known at once: the caller falls back to a mailto address.
    if (!mailComposer_ || !QFileInfo(q(*mailComposer_)).isExecutable())
        return false;
    const auto arguments = mailArguments(draft);
    if (!arguments) {
        log().notice("Not starting a mail whose recipient or attachment could be misread");
        return false;
    }
    QStringList list;
    for (const auto& argument : *arguments)
        list << QString::fromStdString(argument);
    launch(*mailComposer_, list, [this, draft] {
        reportFailure(HandOverFailure{HandOverFailure::Kind::mail, draft.recipient, draft.attachments});
    });
    return true;
}

} // namespace qm

/*
 * Settles at launch whether this process runs or passes its message to the one that does. The
 * claim loop tries the lock file and then the socket until one works or time runs out. The process
 * that got the lock can then listen, and accept gathers the bytes of each connection until the
 * sender disconnects, decoding them as one message. The end of the connection is the end of the
 * message, so a sender has to disconnect before anything is delivered. The lock alone decides who
 * runs; the socket only carries messages.
 */
#include "Quillmark/UI/Shell/SingleInstance.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qm {

namespace {

// Applies to each wait in handOver separately: connecting, writing and disconnecting can together
// block for up to 9 seconds.
constexpr int waitMilliseconds = 3000;

/// A folder only this user can enter: ours, a real folder (not a link), no access for group or others.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, not at its target, so a link to a private folder fails the
    // folder test below.
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    // Mode 0700 passes; 0750 fails, because group bits are left after the mask.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::filesystem::path> runtimeFolder(const std::map<std::string, std::string>& environment) {
    if (const auto it = environment.find("XDG_RUNTIME_DIR"); it != environment.end()) {
        const std::filesystem::path folder(it->second);
        // A relative path would name a different place in each working directory, so two launches
        // could miss each other. An unsuitable value isn't an error; it falls through to the
        // temporary folder.
        if (folder.is_absolute() && isPrivateFolder(folder))
            return folder;
    }
    // No runtime folder: a private one of our own in the temporary folder, made with mkdir so it is ours.
    const auto temporary = std::filesystem::temp_directory_path() / ("quillmark-" + std::to_string(::getuid()));
    // EEXIST is the normal case after the first run. It says nothing about the owner or mode of
    // what is there, so the check below is needed either way.
    if (::mkdir(temporary.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(temporary))
        return std::nullopt;
    return temporary;
}

} // namespace

std::optional<std::filesystem::path> SingleInstance::socketPath(const Paths& paths,
                                                                const std::map<std::string, std::string>& environment) {
    const auto data = dataFolder(paths);
    const auto folder = runtimeFolder(environment);
    if (!folder)
        return std::nullopt;
    Sha256 digest;
    digest.update(data.string());
    // Sixteen hex digits stand for the first 8 bytes of the digest. A short name matters because a
    // Unix socket address holds only about a hundred bytes of path.
    const std::string name = hex::encode(digest.finish()).substr(0, 16);
    return *folder / ("Quillmark-" + name + ".socket");
}

std::filesystem::path SingleInstance::dataFolder(const Paths& paths) {
    std::error_code error;
    std::filesystem::create_directories(paths.dataFolder(), error);
    if (error)
        throw FileError("Couldn't make the data folder \u201c" + paths.dataFolder().string() +
                        "\u201d: " + error.message() + ".");
    // canonical fails on a path that doesn't exist, so the folder has to be made first.
    auto resolved = std::filesystem::canonical(paths.dataFolder(), error);
    if (error)
        throw FileError("Quillmark couldn't tell where the data folder \u201c" + paths.dataFolder().string() +
                        "\u201d is: " + error.message() + ".");
    return resolved;
}

std::filesystem::path SingleInstance::lockFile(const Paths& paths) {
    return paths.dataFolder() / "Quillmark.lock";
}

SingleInstance::Launch SingleInstance::claim(const Paths& paths, const std::optional<std::filesystem::path>& socket,
                                             const InstanceMessage& message, std::chrono::milliseconds patience) {
    // Called only for its effect: the folder must exist before a lock file can be made in it.
    dataFolder(paths);
    const auto file = lockFile(paths);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // The lock comes first in each round, so a holder that quits between rounds is succeeded
        // here instead of being asked again.
        if (auto lock = FileLock::tryAcquire(file))
            return Launch{Claim::first, std::move(lock)};
        if (socket && handOver(*socket, message))
            return Launch{Claim::handedOver, std::nullopt};
        // Checked after both attempts, so even a patience of zero gives one full try. A handOver
        // begun just before the deadline can run past it by its own waits.
        if (std::chrono::steady_clock::now() >= deadline)
            return Launch{Claim::unanswered, std::nullopt};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool SingleInstance::handOver(const std::filesystem::path& socket, const InstanceMessage& message) {
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(socket.string()));
    if (!client.waitForConnected(waitMilliseconds))
        return false;
    const std::string text = message.encoded();
    client.write(text.data(), static_cast<qint64>(text.size()));
    if (!client.waitForBytesWritten(waitMilliseconds))
        return false;
    client.disconnectFromServer();
    // Disconnecting may already be complete here, and Qt warns when asked to wait on an
    // unconnected socket. The result of the wait is ignored, since the bytes have been written by
    // now.
    if (client.state() != QLocalSocket::UnconnectedState)
        client.waitForDisconnected(waitMilliseconds);
    return true;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Has to be set before listen, since Qt applies the access options when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const std::filesystem::path& socket) {
    const QString name = QString::fromStdString(socket.string());
    // Qt puts a new socket in place over an existing file, so a live instance is asked first: it is never pushed
    // aside. A file nobody answers on is left from a run that ended without cleaning up.
    QLocalSocket probe;
    probe.connectToServer(name);
    // A running instance sees this probe as a connection that brings no bytes.
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void SingleInstance::close() {
    server_->close();
}

void SingleInstance::accept() {
    // Several connections may be queued by the time this runs, so the loop takes them all.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto* buffer = new QByteArray;
        // Both handlers share the buffer, and the disconnected one deletes it. abort can emit
        // disconnected before it returns, so nothing may touch the buffer after that call.
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            // A sender that writes more than any message holds is cut off.
            if (static_cast<std::size_t>(buffer->size()) > InstanceMessage::maximumSize)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            // Picks up bytes that arrived together with the disconnect and weren't read yet.
            buffer->append(socket->readAll());
            // An aborted sender ends up here too, with its oversized buffer; this test keeps that
            // from being decoded. Exactly maximumSize bytes still count as a message.
            if (static_cast<std::size_t>(buffer->size()) <= InstanceMessage::maximumSize) {
                const auto message = InstanceMessage::decode(
                    std::string_view(buffer->constData(), static_cast<std::size_t>(buffer->size())));
                if (message && onMessage)
                    onMessage(*message);
            }
            delete buffer;
            // The socket is still emitting its signal, so it can't be deleted directly here.
            socket->deleteLater();
        });
    }
}

} // namespace qm

#pragma once

#include "Platform/Files/FileLock.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Quillmark/Model/InstanceMessage.hpp"

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qm {

/// Keeps Quillmark to one running instance per data folder. The data folder itself decides: the process that
/// holds the lock file in it runs, for as long as it lives, and listens on a local socket in the user's runtime
/// folder (private to the user). A later launch hands its documents and a "reopen" to it and ends without opening
/// the store or a window, and the running app shows its window: the Linux stand-in for a click on the Dock icon,
/// so a hidden window can always be brought back.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// How a launch stands with the data folder.
    enum class Claim {
        first,      ///< it holds the lock: it runs
        handedOver, ///< another instance holds it and took the launch's message
        unanswered, ///< another instance holds it and didn't take the message in time
    };
    struct Launch {
        Claim claim = Claim::first;
        std::optional<FileLock> lock; ///< first: the lock, to be kept for the life of the process
    };

    /// The data folder under one name however it is spelled (links, "//", "/." and ".." resolved), made when
    /// missing. Throws FileError with the sentence when it can't be made or resolved.
    static std::filesystem::path dataFolder(const Paths& paths);
    /// The lock file in the data folder.
    static std::filesystem::path lockFile(const Paths& paths);
    /// Takes the data folder's lock (making the folder and the lock file when missing) or hands `message` to the
    /// instance that holds it. That instance may not listen yet, or may be quitting and about to let go, so both
    /// are tried again until one works or `patience` has passed. Without a socket nothing can be handed over.
    /// Throws FileError when the folder or its lock can't be had for another reason than another holder.
    static Launch claim(const Paths& paths, const std::optional<std::filesystem::path>& socket,
                        const InstanceMessage& message, std::chrono::milliseconds patience);
    /// The socket for a data folder: "$XDG_RUNTIME_DIR/Quillmark-<digest of the data folder>.socket"; without a
    /// usable runtime folder, a private folder of the user's own in the temporary folder. None when no private
    /// folder can be had. The digest is of the folder's one name (dataFolder), so a start that names the folder
    /// another way reaches the instance that holds it. Throws what dataFolder throws.
    static std::optional<std::filesystem::path> socketPath(const Paths& paths,
                                                           const std::map<std::string, std::string>& environment);

    /// Hands the message to the instance listening on `socket`; false when none answers (this launch is then the
    /// first). Waits at most a few seconds.
    static bool handOver(const std::filesystem::path& socket, const InstanceMessage& message);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Listens on `socket`, replacing a stale socket file no instance answers on. False when it can't listen.
    bool listen(const std::filesystem::path& socket);
    /// Stops listening and removes the socket, so launches while the app winds down wait for its lock instead.
    void close();
    /// Called on the main thread with each message a later launch sends.
    std::function<void(const InstanceMessage&)> onMessage;

private:
    void accept();

    QLocalServer* server_;
};

} // namespace qm

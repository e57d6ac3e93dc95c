#pragma once

#include "Platform/Paths/Paths.hpp"
#include "Quillmark/Model/InstanceMessage.hpp"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qm {

/// Keeps Quillmark to one running instance per data folder. The first launch listens on a local socket in the
/// user's runtime folder (private to the user); a later launch hands its documents and a "reopen" to it and ends,
/// and the running app shows its window: the Linux stand-in for a click on the Dock icon, so a hidden window can
/// always be brought back.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// The socket for a data folder: "$XDG_RUNTIME_DIR/Quillmark-<digest of the data folder>.socket"; without a
    /// usable runtime folder, a private folder of the user's own in the temporary folder. None when no private
    /// folder can be had.
    static std::optional<std::filesystem::path> socketPath(const Paths& paths,
                                                           const std::map<std::string, std::string>& environment);

    /// Hands the message to the instance listening on `socket`; false when none answers (this launch is then the
    /// first). Waits at most a few seconds.
    static bool handOver(const std::filesystem::path& socket, const InstanceMessage& message);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Listens on `socket`, replacing a stale socket file no instance answers on. False when it can't listen.
    bool listen(const std::filesystem::path& socket);
    /// Called on the main thread with each message a later launch sends.
    std::function<void(const InstanceMessage&)> onMessage;

private:
    void accept();

    QLocalServer* server_;
};

} // namespace qm

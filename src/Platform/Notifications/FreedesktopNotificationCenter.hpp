#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Notifications/NotificationCenter.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class NotificationError final : public Error {
public:
    using Error::Error;
};

/// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications) on the
/// D-Bus session bus, with GDBus. The center has a thread of its own: posts are queued to it and sent in order,
/// and the service's signals are received there. Only signals from the current owner of the service's name, about
/// notifications this center posted, reach the action handler; a notification's user info is forgotten when the
/// service reports it closed.
class FreedesktopNotificationCenter final : public NotificationCenter {
public:
    struct Options {
        std::string appName = "Quillmark";
        std::string desktopEntry = "dev.quillmark.Quillmark";
        /// The bus to use; none means the session bus.
        std::optional<std::string> busAddress;
        /// Where the desktop's settings entries are looked for; none means the process's XDG data folders.
        std::optional<std::vector<std::filesystem::path>> applicationFolders{};
    };

    /// Throws NotificationError when the bus can't be reached.
    explicit FreedesktopNotificationCenter(Options options);
    ~FreedesktopNotificationCenter() override;
    FreedesktopNotificationCenter(const FreedesktopNotificationCenter&) = delete;
    FreedesktopNotificationCenter& operator=(const FreedesktopNotificationCenter&) = delete;

    void post(const DesktopNotification& notification) override;
    /// Closes them with the service that numbered them; a service started anew meanwhile is left alone.
    void withdrawAll() override;
    void setActionHandler(ActionHandler onAction) override;
    /// Off when no program owns the service's name and none can be started for it, or when the service's
    /// "Inhibited" property (the do-not-disturb switch some desktops publish) is true.
    bool notificationsOff() override;
    bool openSettings() override;

    /// Waits until every post queued so far has been sent (or has failed).
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qm

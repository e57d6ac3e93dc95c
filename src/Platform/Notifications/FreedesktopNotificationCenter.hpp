#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Notifications/NotificationCenter.hpp"

#include <memory>
#include <optional>
#include <string>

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
    };

    /// Throws NotificationError when the bus can't be reached.
    explicit FreedesktopNotificationCenter(Options options);
    ~FreedesktopNotificationCenter() override;
    FreedesktopNotificationCenter(const FreedesktopNotificationCenter&) = delete;
    FreedesktopNotificationCenter& operator=(const FreedesktopNotificationCenter&) = delete;

    void post(const DesktopNotification& notification) override;
    void setActionHandler(ActionHandler onAction) override;

    /// Waits until every post queued so far has been sent (or has failed).
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qm

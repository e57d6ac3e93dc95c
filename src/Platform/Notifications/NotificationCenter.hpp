#pragma once

#include "Platform/Notifications/DesktopNotification.hpp"

#include <functional>
#include <map>
#include <string>

namespace qm {

/// Posts desktop notifications and reports what the user did with them. Every post is a new notification with
/// an id of its own, so none replaces another. Posting never blocks and reports nothing: a desktop without a
/// notification service simply shows nothing.
class NotificationCenter {
public:
    /// An action of a notification this center posted was invoked; gets the notification's user info. May be
    /// called on any thread.
    using ActionHandler =
        std::function<void(const std::map<std::string, std::string>& userInfo, const std::string& actionKey)>;

    virtual ~NotificationCenter() = default;

    virtual void post(const DesktopNotification& notification) = 0;
    /// Withdraws the notifications this center posted that the desktop still shows: once the app quits, a click on
    /// one would reach no one. Queued behind earlier posts; never blocks.
    virtual void withdrawAll() = 0;
    /// Set once, before posting.
    virtual void setActionHandler(ActionHandler onAction) = 0;

    /// Whether the desktop shows no notifications now, as its notification service reports it: no service at all,
    /// or one that says it holds them back ("do not disturb"). A switch that turns one app's notifications off in
    /// the desktop's settings is not reported by the service, so it reads as on. May block for a round trip to
    /// the service: call it off the main thread.
    virtual bool notificationsOff() = 0;
    /// Opens the desktop's notification settings, where the desktop has them; false, doing nothing, otherwise.
    virtual bool openSettings() = 0;

protected:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = default;
    NotificationCenter& operator=(const NotificationCenter&) = default;
};

} // namespace qm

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
    /// Set once, before posting.
    virtual void setActionHandler(ActionHandler onAction) = 0;

protected:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = default;
    NotificationCenter& operator=(const NotificationCenter&) = default;
};

} // namespace qm

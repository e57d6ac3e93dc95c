#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// One action button of a notification; the key "default" is a click on the notification itself.
struct NotificationAction {
    std::string key;
    std::string label;
    bool operator==(const NotificationAction&) const = default;
};

/// A desktop notification as the app posts it. Summary and body are plain text: the center escapes them for a
/// server that reads markup.
struct DesktopNotification {
    static constexpr const char* defaultActionKey = "default";

    std::string summary{};
    std::string body{};
    std::vector<NotificationAction> actions{};
    /// Theme name of the sound to play; none plays nothing.
    std::optional<std::string> soundName{};
    /// Whether the server should play no sound at all (the app is in front).
    bool suppressSound = false;
    /// What the app needs back when the user acts on the notification (never shown).
    std::map<std::string, std::string> userInfo{};
    bool operator==(const DesktopNotification&) const = default;
};

} // namespace qm

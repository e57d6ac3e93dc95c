#pragma once

#include "Platform/Notifications/NotificationCenter.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace qm {

/// A notification center in memory, for tests: keeps what was posted and lets a test act as the user.
class RecordingNotificationCenter final : public NotificationCenter {
public:
    RecordingNotificationCenter() = default;
    RecordingNotificationCenter(const RecordingNotificationCenter&) = delete;
    RecordingNotificationCenter& operator=(const RecordingNotificationCenter&) = delete;

    void post(const DesktopNotification& notification) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(notification);
    }

    void withdrawAll() override {
        std::lock_guard lock(mutex_);
        ++withdrawals_;
    }

    void setActionHandler(ActionHandler onAction) override {
        std::lock_guard lock(mutex_);
        onAction_ = std::move(onAction);
    }

    bool notificationsOff() override {
        std::lock_guard lock(mutex_);
        return off_;
    }

    bool openSettings() override {
        std::lock_guard lock(mutex_);
        ++settingsOpened_;
        return hasSettings_;
    }

    /// What notificationsOff() answers from now on.
    void setNotificationsOff(bool off) {
        std::lock_guard lock(mutex_);
        off_ = off;
    }
    /// Whether the desktop has notification settings to open.
    void setHasSettings(bool hasSettings) {
        std::lock_guard lock(mutex_);
        hasSettings_ = hasSettings;
    }
    /// How many times openSettings() was called.
    int settingsOpened() const {
        std::lock_guard lock(mutex_);
        return settingsOpened_;
    }

    /// Every posted notification, oldest first.
    std::vector<DesktopNotification> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    /// How many times withdrawAll() was called.
    int withdrawals() const {
        std::lock_guard lock(mutex_);
        return withdrawals_;
    }

    /// The user clicks the posted notification at `index` (the default action) or one of its buttons.
    void invoke(std::size_t index, const std::string& actionKey = DesktopNotification::defaultActionKey) {
        ActionHandler handler;
        std::map<std::string, std::string> userInfo;
        {
            std::lock_guard lock(mutex_);
            handler = onAction_;
            userInfo = posted_.at(index).userInfo;
        }
        if (handler)
            handler(userInfo, actionKey);
    }

private:
    mutable std::mutex mutex_;
    std::vector<DesktopNotification> posted_;
    ActionHandler onAction_;
    int withdrawals_ = 0;
    bool off_ = false;
    bool hasSettings_ = true;
    int settingsOpened_ = 0;
};

} // namespace qm

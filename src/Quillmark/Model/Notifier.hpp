#pragma once

#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Notifications/NotificationCenter.hpp"
#include "Platform/Uuid/Uuid.hpp"

#include <functional>
#include <memory>
#include <string>

namespace qm {

/// The app's one way to post notifications about releases, and to act on a click on one. Callers decide
/// whether to post (the notifications preference and the once-per-key bookkeeping are theirs). Lives on the main
/// thread; clicks arrive from the center on any thread and are handled on the main queue.
class Notifier final {
public:
    static constexpr const char* projectIDKey = "projectID";
    static constexpr const char* openActionLabel = "Open";
    /// The desktop's default notification sound.
    static constexpr const char* soundName = "message-new-instant";

    /// `center` and `mainQueue` must outlive the notifier.
    Notifier(NotificationCenter& center, MainQueue& mainQueue);
    /// Keeps the center alive for as long as a question to it is out, even after the notifier is gone.
    Notifier(std::shared_ptr<NotificationCenter> center, MainQueue& mainQueue);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    /// Posts a new notification (it never replaces another) carrying the project's id; a click opens the project.
    /// While the app is in front the notification plays no sound.
    void post(const std::string& title, const std::string& body, const Uuid& projectID);

    /// As the app quits: withdraws the notifications it posted that are still shown, since the project a click
    /// names is known to this run only.
    void withdrawAll();

    /// Notes that the user was asked to allow notifications, once per run. The freedesktop service has no
    /// per-app permission to ask for, so nothing is shown.
    void requestAuthorization();
    bool hasRequestedAuthorization() const { return requested_; }
    /// Whether notifications are off for Quillmark, as far as the desktop tells (asked off the main thread): its
    /// notification service is missing or holds notifications back. A desktop setting that silences only this
    /// app isn't reported by the service and reads as on.
    Task<bool> authorizationStatus();
    /// Opens the desktop's notification settings where it has them; false, doing nothing, otherwise.
    bool openNotificationSettings();

    /// Called for every click, with or without a project: brings the app forward.
    void setOnActivate(std::function<void()> onActivate);
    /// Called after onActivate when the clicked notification names a project by a valid id.
    void setOnOpenProject(std::function<void(const Uuid&)> onOpenProject);
    /// Whether the app is in front now; none counts as not in front.
    void setIsAppActive(std::function<bool()> isAppActive);

private:
    struct State;
    std::shared_ptr<NotificationCenter> owned_; ///< null when the caller keeps the center alive
    NotificationCenter* center_;
    std::shared_ptr<State> state_;
    bool requested_ = false;
};

} // namespace qm

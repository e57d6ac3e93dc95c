/*
 * Posts notifications through the center and carries clicks back to the app's callbacks. A click's
 * values go from the center's handler through the main queue to State, which runs onActivate and
 * then, for a valid project id, onOpenProject. The callbacks sit in a shared State that the
 * handler holds weakly, so a click still queued when the notifier is destroyed finds no State and
 * is dropped.
 */
#include "Quillmark/Model/Notifier.hpp"

#include <utility>

namespace qm {

struct Notifier::State {
    std::function<void()> onActivate;
    std::function<void(const Uuid&)> onOpenProject;
    std::function<bool()> isAppActive;

    void clicked(const std::map<std::string, std::string>& userInfo) {
        if (onActivate)
            onActivate();
        auto it = userInfo.find(projectIDKey);
        if (it == userInfo.end())
            return;
        // An id that doesn't parse opens nothing, but the app has already been activated above.
        if (auto projectID = Uuid::parse(it->second); projectID && onOpenProject)
            onOpenProject(*projectID);
    }
};

Notifier::Notifier(NotificationCenter& center, MainQueue& mainQueue)
    : center_(&center), state_(std::make_shared<State>()) {
    std::weak_ptr<State> weak = state_;
    MainQueue* queue = &mainQueue;
    // Runs on the center's thread: it only hands the click to the main queue.
    center_->setActionHandler(
        [weak, queue](const std::map<std::string, std::string>& userInfo, const std::string& actionKey) {
            if (actionKey != DesktopNotification::defaultActionKey)
                return;
            // The values are copied into the posted task, since the handler's reference need not
            // last until the main queue runs it.
            queue->post([weak, userInfo] {
                if (auto state = weak.lock())
                    state->clicked(userInfo);
            });
        });
}

Notifier::Notifier(std::shared_ptr<NotificationCenter> center, MainQueue& mainQueue) : Notifier(*center, mainQueue) {
    // Moved only after the delegated constructor has used the center; center_ keeps pointing at
    // the same object.
    owned_ = std::move(center);
}

Notifier::~Notifier() {
    // The handler holds a plain pointer to the main queue, so the center must let go of it while
    // that queue still exists. owned_ is released only after this body, so center_ is still valid
    // here.
    center_->setActionHandler(nullptr);
}

void Notifier::post(const std::string& title, const std::string& body, const Uuid& projectID) {
    DesktopNotification notification;
    notification.summary = title;
    notification.body = body;
    notification.actions = {{DesktopNotification::defaultActionKey, openActionLabel}};
    notification.userInfo = {{projectIDKey, projectID.text()}};
    if (state_->isAppActive && state_->isAppActive())
        notification.suppressSound = true;
    else
        notification.soundName = soundName;
    center_->post(notification);
}

void Notifier::withdrawAll() {
    center_->withdrawAll();
}

void Notifier::requestAuthorization() {
    requested_ = true;
}

Task<bool> Notifier::authorizationStatus() {
    // The worker holds what it asks, so it may outlive the notifier.
    auto ask = [owned = owned_, center = center_] { return center->notificationsOff(); };
    co_return co_await background(std::move(ask));
}

bool Notifier::openNotificationSettings() {
    return center_->openSettings();
}

void Notifier::setOnActivate(std::function<void()> onActivate) {
    state_->onActivate = std::move(onActivate);
}

void Notifier::setOnOpenProject(std::function<void(const Uuid&)> onOpenProject) {
    state_->onOpenProject = std::move(onOpenProject);
}

void Notifier::setIsAppActive(std::function<bool()> isAppActive) {
    state_->isAppActive = std::move(isAppActive);
}

} // namespace qm

/*
 * Checks how a Notifier turns posts into desktop notifications and clicks back into actions. A
 * post carries its project's id as text in the notification; a click comes back through the
 * center, waits on the main queue and only there runs the handlers, so a test must run the queue
 * before it looks at the results. Most tests use a recording center whose clicks are delivered by
 * index, and the last two go over D-Bus to a private notification daemon.
 */
#include "Quillmark/Model/Notifier.hpp"

#include "Platform/Notifications/FreedesktopNotificationCenter.hpp"
#include "Platform/Notifications/RecordingNotificationCenter.hpp"
#include "fakes/PrivateNotificationDaemon.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace qm {
namespace {

// The text is in upper case because the first test expects it back in exactly this form.
const Uuid inkwell = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const Uuid ledger = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        notifier.setOnActivate([this] { ++activations; });
        notifier.setOnOpenProject([this](const Uuid& id) { opened.push_back(id); });
    }

    // The queue and the center come before the notifier, which is built on both and must be
    // destroyed first.
    ManualMainQueue queue;
    RecordingNotificationCenter center;
    Notifier notifier{center, queue};
    int activations = 0;
    std::vector<Uuid> opened;
};

TEST_F(NotifierTest, EachPostIsANewNotificationNamingItsProject) {
    bool active = false;
    // The answer is asked for at each post, not kept from here, so flipping the variable between
    // two posts changes only the second.
    notifier.setIsAppActive([&] { return active; });
    notifier.post("Inkwell 1.2 is ready to upload", "Open Quillmark to upload it.", inkwell);
    active = true;
    notifier.post("Inkwell 1.2 is ready to upload", "Open Quillmark to upload it.", inkwell);

    auto posted = center.posted();
    ASSERT_EQ(posted.size(), 2u);
    DesktopNotification expected{.summary = "Inkwell 1.2 is ready to upload",
                                 .body = "Open Quillmark to upload it.",
                                 .actions = {{"default", "Open"}},
                                 .soundName = "message-new-instant",
                                 .userInfo = {{"projectID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}};
    EXPECT_EQ(posted[0], expected);
    // In front, the notification plays no sound.
    expected.soundName.reset();
    // Both fields change: the notification names no sound, and the desktop is asked not to play
    // one either.
    expected.suppressSound = true;
    EXPECT_EQ(posted[1], expected);
}

TEST_F(NotifierTest, AClickActivatesTheAppAndOpensAValidProjectOnTheMainQueue) {
    notifier.post("t", "b", ledger);
    // These two go straight to the center to carry what a post for a project wouldn't: an id that
    // doesn't parse, and none at all. Clicking them still activates the app, giving three
    // activations with the first click, but opens no project.
    center.post(DesktopNotification{.userInfo = {{"projectID", "not-a-uuid"}}});
    center.post(DesktopNotification{});
    center.invoke(0);
    EXPECT_EQ(activations, 0) << "handled on the main queue, not on the center's thread";
    center.invoke(1);
    center.invoke(2);
    center.invoke(0, "snooze"); // a button that isn't the click
    queue.runUntilIdle();
    EXPECT_EQ(activations, 3);
    EXPECT_EQ(opened, std::vector<Uuid>{ledger});
}

TEST_F(NotifierTest, AClickAfterTheNotifierIsGoneDoesNothing) {
    auto gone = std::make_unique<Notifier>(center, queue);
    int count = 0;
    gone->setOnActivate([&] { ++count; });
    gone->post("t", "b", inkwell);
    // The click has to come before the reset: it is then already waiting on the queue when the
    // notifier goes, and running the queue must not reach the destroyed object.
    center.invoke(center.posted().size() - 1);
    gone.reset();
    queue.runUntilIdle();
    EXPECT_EQ(count, 0);
}

TEST_F(NotifierTest, AuthorizationIsAskedOncePerRun) {
    EXPECT_FALSE(notifier.hasRequestedAuthorization());
    notifier.requestAuthorization();
    notifier.requestAuthorization();
    EXPECT_TRUE(notifier.hasRequestedAuthorization());
}

TEST_F(NotifierTest, NotificationsReadAsDeniedWhileTheDesktopHoldsThemBack) {
    const auto denied = [this] {
        std::optional<bool> answer;
        // The callback writes to a local variable, so the queue has to run until the answer is in
        // before this lambda returns. True means denied.
        std::ignore =
            spawn<bool>(queue, notifier.authorizationStatus(), [&](TaskOutcome<bool> done) { answer = done.value(); });
        EXPECT_TRUE(queue.runUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    };
    EXPECT_FALSE(denied());
    // The same notifier is asked before and after each change, so an answer remembered from the
    // first question would fail here.
    center.setNotificationsOff(true);
    EXPECT_TRUE(denied());
    center.setNotificationsOff(false);
    EXPECT_FALSE(denied());
}

TEST_F(NotifierTest, OpeningTheSettingsGoesToTheDesktop) {
    EXPECT_TRUE(notifier.openNotificationSettings());
    // Without settings the call answers false, yet the center still counts it, which makes two
    // below.
    center.setHasSettings(false);
    EXPECT_FALSE(notifier.openNotificationSettings()) << "nothing to open: the caller tells the user";
    EXPECT_EQ(center.settingsOpened(), 2);
}

TEST(NotifierCenterLifetime, AQuestionOutWhenTheNotifierGoesKeepsItsCenter) {
    ManualMainQueue queue;
    auto center = std::make_shared<RecordingNotificationCenter>();
    center->setNotificationsOff(true);
    std::weak_ptr<RecordingNotificationCenter> weak = center;
    // The center is moved in, leaving the notifier as its only owner and the weak pointer as a
    // mere observer.
    auto notifier = std::make_unique<Notifier>(std::move(center), queue);
    std::optional<bool> answer;
    std::ignore =
        spawn<bool>(queue, notifier->authorizationStatus(), [&](TaskOutcome<bool> done) { answer = done.value(); });
    // Waits until the question is out with a background worker, so that the reset falls in the
    // middle of it. The second condition ends the wait if the answer is already in.
    queue.runUntil([&] { return backgroundWorkInFlight() > 0 || answer.has_value(); });
    notifier.reset();
    EXPECT_TRUE(queue.runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(weak.expired()) << "the center goes with the last one who needs it";
}

// The whole way through a real notification daemon: the click the daemon reports opens the right project.
TEST(NotifierOverDBus, TheDaemonsActionInvokedOpensTheRightProject) {
    if (auto reason = fakes::PrivateNotificationDaemon::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    fakes::PrivateNotificationDaemon daemon;
    FreedesktopNotificationCenter center(FreedesktopNotificationCenter::Options{.busAddress = daemon.address()});
    ManualMainQueue queue;
    Notifier notifier(center, queue);
    std::vector<Uuid> opened;
    notifier.setOnOpenProject([&](const Uuid& id) { opened.push_back(id); });

    notifier.post("Inkwell 1.2 is live", "Your update is out.", inkwell);
    notifier.post("Ledger 3.0 needs you", "Apple rejected the upload.", ledger);
    // The posts must have reached the daemon before its calls are read.
    center.flush();
    auto calls = daemon.notifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].summary, "Ledger 3.0 needs you");
    EXPECT_EQ(calls[1].actions, (std::vector<std::string>{"default", "Open"}));

    // Notification 2 is the second post, so the project opened must be the ledger, not the first
    // one posted.
    daemon.emitActionInvoked(2, "default");
    // The signal arrives over the bus in its own time, so the queue runs until a project has
    // opened; running it until idle could stop before the click is there.
    EXPECT_TRUE(queue.runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<Uuid>{ledger});
}

// What the daemon reports reaches the question the Settings window asks.
TEST(NotifierOverDBus, TheDaemonsDoNotDisturbReadsAsDenied) {
    if (auto reason = fakes::PrivateNotificationDaemon::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    fakes::PrivateNotificationDaemon daemon;
    ManualMainQueue queue;
    Notifier notifier(std::make_shared<FreedesktopNotificationCenter>(
                          FreedesktopNotificationCenter::Options{.busAddress = daemon.address()}),
                      queue);
    const auto denied = [&] {
        std::optional<bool> answer;
        std::ignore =
            spawn<bool>(queue, notifier.authorizationStatus(), [&](TaskOutcome<bool> done) { answer = done.value(); });
        EXPECT_TRUE(queue.runUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    };
    EXPECT_FALSE(denied());
    // Changes the state at the daemon, not at the center, so the next answer has to come over the
    // bus.
    daemon.setInhibited(true);
    EXPECT_TRUE(denied());
}

} // namespace
} // namespace qm

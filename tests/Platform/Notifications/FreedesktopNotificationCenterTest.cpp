/*
 * Runs the notification center against a private notification daemon on its own bus and checks
 * both directions: what a post or a withdrawal sends out, and which signals coming back reach the
 * action handler. The fixture starts the daemon, points the center at its address and gathers
 * handled actions under a mutex, so a test can wait for them. Tests flush the center after posting
 * or withdrawing, before they look at the daemon's records or emit signals about the new
 * notifications. The last tests run without a notification service, or with no bus to connect to.
 */
#include "Platform/Notifications/FreedesktopNotificationCenter.hpp"
#include "fakes/PrivateNotificationDaemon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm {
namespace {

using fakes::PrivateNotificationDaemon;

// One action as the handler received it. The defaulted equality lets a test compare whole lists,
// so an extra, lost or reordered action fails it.
struct Invoked {
    std::map<std::string, std::string> userInfo;
    std::string actionKey;
    bool operator==(const Invoked&) const = default;
};

class FreedesktopNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() returns from it and keeps the test body from running, so no test meets
        // the null `daemon` and `center`.
        if (auto reason = PrivateNotificationDaemon::skipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        daemon = std::make_unique<PrivateNotificationDaemon>();
        center = std::make_unique<FreedesktopNotificationCenter>(
            FreedesktopNotificationCenter::Options{.busAddress = daemon->address()});
        // The handler may run on a thread other than the test's, so it touches `invoked` only
        // while holding the mutex that waitForInvoked() also takes.
        center->setActionHandler([this](const auto& userInfo, const std::string& key) {
            std::lock_guard lock(mutex);
            invoked.push_back({userInfo, key});
            changed.notify_all();
        });
    }

    /// Waits for `count` handled actions; the real-time limit only stops a hung test.
    std::vector<Invoked> waitForInvoked(std::size_t count) {
        std::unique_lock lock(mutex);
        // The wait lets go of the mutex while it sleeps, so the handler can add entries. When the
        // time runs out the list is returned as it stands, possibly shorter than `count`.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return invoked.size() >= count; });
        return invoked;
    }

    // The project id in `userInfo` is what tells the notifications apart when an action comes
    // back, as the action key is "default" for them all.
    static DesktopNotification notification(std::string summary, std::string body, std::string project) {
        DesktopNotification n;
        n.summary = std::move(summary);
        n.body = std::move(body);
        n.actions = {{"default", "Open"}};
        n.soundName = "message-new-instant";
        n.userInfo = {{"projectID", std::move(project)}};
        return n;
    }

    /// The ids the daemon was asked to close, in order of id.
    std::vector<std::uint32_t> closed() {
        auto ids = daemon->closeCalls();
        // Sorted so that tests check which notifications were closed, not the order in which the
        // center asked for it.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Declared before `center` and so destroyed after it: the bus is still there while the center
    // shuts down.
    std::unique_ptr<PrivateNotificationDaemon> daemon;
    std::unique_ptr<FreedesktopNotificationCenter> center;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Invoked> invoked;
};

TEST_F(FreedesktopNotificationCenterTest, NotifyCarriesTheTextsActionsAndHintsAsANewNotification) {
    center->post(notification("Inkwell 1.2 is ready to upload", "Tap <b>Open</b> & upload", "A"));
    auto quiet = notification("Inkwell 1.2 is uploading", "", "A");
    // Without a sound name and with the sound suppressed, the second post has to carry the
    // suppress-sound hint in place of sound-name, as its expected hints show.
    quiet.soundName.reset();
    quiet.suppressSound = true;
    center->post(quiet);
    center->flush();

    auto calls = daemon->notifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    const auto& first = calls[0];
    EXPECT_EQ(first.appName, "Quillmark");
    EXPECT_EQ(first.replacesID, 0u) << "every post is a new notification";
    EXPECT_EQ(first.summary, "Inkwell 1.2 is ready to upload");
    // The daemon reads markup in bodies, so user text is escaped and shows as written.
    EXPECT_EQ(first.body, "Tap &lt;b&gt;Open&lt;/b&gt; &amp; upload");
    EXPECT_EQ(first.actions, (std::vector<std::string>{"default", "Open"}));
    // The hints are compared as text, in which strings stand in single quotes and booleans are
    // bare. The whole map is compared, so an additional hint fails the test too.
    EXPECT_EQ(first.hints, (std::map<std::string, std::string>{{"desktop-entry", "'dev.quillmark.Quillmark'"},
                                                               {"sound-name", "'message-new-instant'"}}));
    // -1 leaves it to the daemon how long the notification stays up.
    EXPECT_EQ(first.timeout, -1);
    EXPECT_EQ(calls[1].hints, (std::map<std::string, std::string>{{"desktop-entry", "'dev.quillmark.Quillmark'"},
                                                                  {"suppress-sound", "true"}}));
}

TEST_F(FreedesktopNotificationCenterTest, ActionsComeBackWithTheirNotificationsUserInfo) {
    center->post(notification("first", "", "PROJECT-1"));
    center->post(notification("second", "", "PROJECT-2"));
    center->flush();
    // The mock daemon numbers notifications from 1.
    daemon->emitActionInvoked(2, "default");
    // The clicks come in the reverse order of the posts, so the right user info can only be found
    // by id: 2 has to give PROJECT-2 first, then 1 gives PROJECT-1.
    daemon->emitActionInvoked(1, "default");
    EXPECT_EQ(waitForInvoked(2), (std::vector<Invoked>{{{{"projectID", "PROJECT-2"}}, "default"},
                                                       {{{"projectID", "PROJECT-1"}}, "default"}}));
}

TEST_F(FreedesktopNotificationCenterTest, SignalsFromOtherProgramsClosedOrForeignNotificationsAreIgnored) {
    center->post(notification("first", "", "PROJECT-1"));
    center->post(notification("second", "", "PROJECT-2"));
    center->flush();

    // Another program on the bus forges the daemon's signal.
    GError* error = nullptr;
    // The forged signal names id 1, which is still open at this point, so the id alone gives no
    // ground to ignore it; the sender has to be checked. The null destination broadcasts it.
    ASSERT_TRUE(g_dbus_connection_emit_signal(daemon->connection(), nullptr, "/org/freedesktop/Notifications",
                                              "org.freedesktop.Notifications", "ActionInvoked",
                                              g_variant_new("(us)", 1u, "default"), &error));
    // Pushes the forged signal out to the bus before the daemon emits its own.
    ASSERT_TRUE(g_dbus_connection_flush_sync(daemon->connection(), nullptr, nullptr));
    daemon->emitActionInvoked(77, "default"); // not ours
    daemon->emitClosed(1);
    daemon->emitActionInvoked(1, "default"); // closed: forgotten
    daemon->emitActionInvoked(2, "default"); // the one that counts, sent last
    // Waiting can't prove that something never arrives, so the valid click on 2 serves as the end
    // mark: an earlier signal wrongly accepted would stand in the list beside it.
    EXPECT_EQ(waitForInvoked(1), (std::vector<Invoked>{{{{"projectID", "PROJECT-2"}}, "default"}}));
}

TEST_F(FreedesktopNotificationCenterTest, WithdrawingClosesTheNotificationsStillShownAndForgetsThem) {
    for (const char* project : {"PROJECT-1", "PROJECT-2", "PROJECT-3"})
        center->post(notification("ready", "", project));
    center->flush();
    // The user dismissed the second; the click on the first, sent after, tells when the center has heard of it.
    daemon->emitClosed(2);
    daemon->emitActionInvoked(1, "default");
    ASSERT_EQ(waitForInvoked(1).size(), 1u);

    center->withdrawAll();
    center->flush();
    // Of the three posted, 2 is left out because the daemon already reported it closed.
    EXPECT_EQ(closed(), (std::vector<std::uint32_t>{1, 3}));
    // Withdrawn, they are forgotten: a late click reaches no one and a second withdrawal closes nothing.
    daemon->emitActionInvoked(3, "default");
    center->withdrawAll();
    center->post(notification("after", "", "PROJECT-4"));
    center->flush();
    daemon->emitActionInvoked(4, "default");
    // Entry 0 is the earlier click on PROJECT-1. Had the late click on 3 been handled, PROJECT-3
    // would stand at index 1 instead of PROJECT-4, the daemon's fourth notification.
    EXPECT_EQ(waitForInvoked(2)[1], (Invoked{{{"projectID", "PROJECT-4"}}, "default"}));
    EXPECT_EQ(closed(), (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(FreedesktopNotificationCenterTest, AServiceStartedAnewKeepsItsOwnNotifications) {
    center->post(notification("ready", "", "PROJECT-1"));
    center->flush();
    daemon->restart(); // its number 1 may be another program's now
    center->withdrawAll();
    center->flush();
    // The center still had a notification on record when the service went away, yet it may send no
    // close request to the new one.
    EXPECT_EQ(daemon->closeCalls(), std::vector<std::uint32_t>{});
}

TEST_F(FreedesktopNotificationCenterTest, NotificationsAreOffOnlyWhileTheServiceHoldsThemBack) {
    EXPECT_FALSE(center->notificationsOff()) << "a service without the do-not-disturb property shows them";
    // Switched on and off again on the same center, so an answer remembered from the first call
    // would fail.
    daemon->setInhibited(true);
    EXPECT_TRUE(center->notificationsOff());
    daemon->setInhibited(false);
    EXPECT_FALSE(center->notificationsOff());
}

TEST(FreedesktopNotificationCenterWithoutService, NotificationsAreOffWhenNoServiceCanShowThem) {
    if (auto reason = PrivateNotificationDaemon::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // The bus itself works here; only the notification service is missing from it, and that alone
    // has to count as off.
    PrivateNotificationDaemon bus(PrivateNotificationDaemon::Service::absent);
    FreedesktopNotificationCenter center(FreedesktopNotificationCenter::Options{.busAddress = bus.address()});
    EXPECT_TRUE(center.notificationsOff());
}

TEST(FreedesktopNotificationCenterWithoutService, PostsToNobodyQuietly) {
    if (auto reason = PrivateNotificationDaemon::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // A bus with no notification service on it: posting reports nothing and blocks nothing.
    GError* error = nullptr;
    // --nofork keeps the bus as a direct child that can be stopped below, and --print-address=1
    // makes it write its address to standard output, which is the pipe.
    GSubprocess* bus = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "/usr/bin/dbus-daemon", "--session",
                                        "--nofork", "--print-address=1", nullptr);
    ASSERT_NE(bus, nullptr);
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus));
    // Blocks until the bus has printed its address, so the center doesn't try to connect too
    // early. It gives null if the process ends without printing one.
    gchar* address = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    g_object_unref(lines);
    ASSERT_NE(address, nullptr);
    {
        // The inner scope destroys the center before its bus is stopped.
        FreedesktopNotificationCenter center(FreedesktopNotificationCenter::Options{.busAddress = address});
        center.post(DesktopNotification{.summary = "nobody listens"});
        center.flush();
    }
    g_free(address);
    g_subprocess_force_exit(bus);
    // Waits for the killed process to be gone, so none is left behind when the test ends.
    g_subprocess_wait(bus, nullptr, nullptr);
    g_object_unref(bus);
}

TEST(FreedesktopNotificationCenterWithoutBus, AnUnreachableBusIsAnError) {
    // The failure comes out of the constructor, so no center object exists without a connection.
    EXPECT_THROW(FreedesktopNotificationCenter(
                     FreedesktopNotificationCenter::Options{.busAddress = "unix:path=/nonexistent/quillmark-bus"}),
                 NotificationError);
}

} // namespace
} // namespace qm

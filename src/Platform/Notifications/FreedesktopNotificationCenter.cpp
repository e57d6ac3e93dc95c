/*
 * Shows desktop notifications through the freedesktop notification service on a D-Bus connection
 * of its own and passes clicks on them to a handler. Posting and withdrawing only queue work; one
 * thread runs that work and the service's signals in turn, so the table from notification id to
 * the app's data needs no lock. An id counts only for the service instance that gave it, so that
 * instance's unique bus name is kept and checked before a signal or withdrawal is acted on.
 */
#include "Platform/Notifications/FreedesktopNotificationCenter.hpp"

#include "Platform/Notifications/NotificationSettings.hpp"

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace qm {
namespace {

constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";
constexpr const char* serviceInterface = "org.freedesktop.Notifications";
// A hung service must not hold the queue for long.
constexpr int callTimeoutMilliseconds = 5000;

struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    // Unset variables stay out of the map, while one set to empty text goes in as empty.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        if (const char* value = g_getenv(name))
            environment[name] = value;
    return environment;
}

std::string escapeMarkup(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(escaped);
    g_free(escaped);
    return out;
}

} // namespace

struct FreedesktopNotificationCenter::Impl {
    Options options;
    GDBusConnection* connection = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    guint actionSubscription = 0;
    guint closedSubscription = 0;
    std::thread thread;

    std::mutex handlerMutex;
    ActionHandler onAction;

    // Touched only on the center's thread.
    std::optional<std::string> owner; // unique bus name of the service that took our notifications
    // Maps a notification id to its userInfo until the notification closes, is withdrawn or its
    // service is replaced.
    std::unordered_map<guint32, std::map<std::string, std::string>> posted;

    // Blocks until a reply, an error or the timeout, and returns null for any failure. A reply
    // whose type isn't replyType counts as one, so callers can unpack with a fixed format once the
    // pointer is set. A floating parameters value is consumed by the call.
    VariantPtr call(const char* destination, const char* path, const char* interface, const char* method,
                    GVariant* parameters, const char* replyType) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                      callTimeoutMilliseconds, nullptr, &error);
        if (error != nullptr)
            g_error_free(error);
        return VariantPtr(reply);
    }

    // A service that doesn't answer counts as reading plain text. It is asked for each
    // notification, since another service may have taken over the name in between.
    bool readsMarkup() {
        auto reply = call(serviceName, servicePath, serviceInterface, "GetCapabilities", nullptr, "(as)");
        if (!reply)
            return false;
        GVariantIter* iter = nullptr;
        const gchar* capability = nullptr;
        bool markup = false;
        g_variant_get(reply.get(), "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &capability))
            markup = markup || g_strcmp0(capability, "body-markup") == 0;
        g_variant_iter_free(iter);
        return markup;
    }

    // Makes up to three blocking calls, each with its own timeout, so it can hold the queue for
    // close to 15 seconds. Signals that arrive meanwhile wait in the context, so a click is looked
    // up only after its id is in posted.
    void send(const DesktopNotification& n) {
        const std::string body = readsMarkup() ? escapeMarkup(n.body) : n.body;
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        // The protocol wants one flat list of key, label, key, label: two actions give four
        // strings.
        for (const auto& action : n.actions) {
            g_variant_builder_add(&actions, "s", action.key.c_str());
            g_variant_builder_add(&actions, "s", action.label.c_str());
        }
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(options.desktopEntry.c_str()));
        if (n.soundName)
            g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(n.soundName->c_str()));
        if (n.suppressSound)
            g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
        // replaces_id 0: always a new notification; expire_timeout -1: the server's default.
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", options.appName.c_str(), 0u, "", n.summary.c_str(),
                                             body.c_str(), &actions, &hints, -1);
        auto reply = call(serviceName, servicePath, serviceInterface, "Notify", parameters, "(u)");
        if (!reply)
            return; // no service, or it refused: nothing shows, as on a desktop without notifications
        guint32 id = 0;
        g_variant_get(reply.get(), "(u)", &id);
        // Asked after Notify, because that call may itself have started the service. With no
        // answer owner becomes none, and signals are ignored until a later send learns the name
        // again.
        const auto current = currentOwner();
        // A service started anew numbers its notifications afresh: the ids the old one gave mean nothing now.
        if (current != owner)
            posted.clear();
        owner = current;
        posted[id] = n.userInfo;
    }

    std::optional<std::string> currentOwner() {
        auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                          g_variant_new("(s)", serviceName), "(s)");
        if (!reply)
            return std::nullopt;
        const gchar* name = nullptr;
        g_variant_get(reply.get(), "(&s)", &name);
        return std::string(name);
    }

    // Signals can't change posted during the loop, as they are handled on this same thread. The
    // table is emptied even when nothing could be closed, so later clicks on those notifications
    // are ignored.
    void withdraw() {
        // Only the service that numbered them closes them: to another one the ids may be another program's.
        if (owner && currentOwner() == owner)
            for (const auto& [id, userInfo] : posted)
                call(serviceName, servicePath, serviceInterface, "CloseNotification", g_variant_new("(u)", id), "()");
        posted.clear();
    }

    bool nameListed(const char* method) {
        auto reply =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr, "(as)");
        if (!reply)
            return false;
        GVariantIter* iter = nullptr;
        const gchar* name = nullptr;
        bool found = false;
        g_variant_get(reply.get(), "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &name))
            found = found || g_strcmp0(name, serviceName) == 0;
        g_variant_iter_free(iter);
        return found;
    }

    bool inhibited() {
        // Most services don't have the property: the call then fails, which reads as not held back.
        auto reply = call(serviceName, servicePath, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", serviceInterface, "Inhibited"), "(v)");
        if (!reply)
            return false;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        // The property comes wrapped in a variant that may hold any type; one that isn't boolean
        // reads as false.
        const bool held = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        return held;
    }

    // Signals carry the sender's unique name, such as :1.42, not the well-known one. The
    // subscription accepts every sender, so the match is made here.
    bool fromService(const gchar* sender) const { return owner && sender != nullptr && *owner == sender; }

    void actionInvoked(const gchar* sender, GVariant* parameters) {
        if (!fromService(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
            return;
        guint32 id = 0;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        auto it = posted.find(id);
        if (it == posted.end())
            return; // another program's notification, or one already closed
        // The handler is copied and the lock released before the call, so a handler may itself
        // call setActionHandler without deadlock.
        ActionHandler handler;
        {
            std::lock_guard lock(handlerMutex);
            handler = onAction;
        }
        if (handler)
            handler(it->second, key);
    }

    void closed(const gchar* sender, GVariant* parameters) {
        if (!fromService(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // The reason makes no difference: however the notification closed, its id is finished. An
        // id that isn't in the table erases nothing.
        posted.erase(id);
    }

    static void onSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                         GVariant* parameters, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (g_strcmp0(signal, "ActionInvoked") == 0)
            impl->actionInvoked(sender, parameters);
        else if (g_strcmp0(signal, "NotificationClosed") == 0)
            impl->closed(sender, parameters);
    }

    /// Runs `work` on the center's thread, after everything queued before it.
    void enqueue(std::function<void()> work) {
        // The destroy callback deletes this heap copy whether the work ran or was dropped with the
        // context. On the center's own thread, as from an action handler, GLib runs the work at
        // once instead of queuing it.
        auto* heap = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
};

// The destructor doesn't run after a throw, so both throws come before the context, loop and
// thread are made.
FreedesktopNotificationCenter::FreedesktopNotificationCenter(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    GError* error = nullptr;
    std::string address;
    if (impl_->options.busAddress) {
        address = *impl_->options.busAddress;
    } else {
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (found == nullptr) {
            std::string reason = error != nullptr ? error->message : "no session bus";
            g_clear_error(&error);
            throw NotificationError("Notifications can't be shown: " + reason);
        }
        address = found;
        g_free(found);
    }
    // A connection of our own: its signals come to our own context, and closing it touches no one else's.
    impl_->connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (impl_->connection == nullptr) {
        std::string reason = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw NotificationError("Notifications can't be shown: " + reason);
    }
    g_dbus_connection_set_exit_on_close(impl_->connection, FALSE);

    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    // GDBus delivers signals to the context that is thread-default at subscription. The push aims
    // them at this context, and the pop gives the caller's thread its own back.
    g_main_context_push_thread_default(impl_->context);
    for (auto [signal, id] : {std::pair{"ActionInvoked", &impl_->actionSubscription},
                              std::pair{"NotificationClosed", &impl_->closedSubscription}})
        *id = g_dbus_connection_signal_subscribe(impl_->connection, nullptr, serviceInterface, signal, servicePath,
                                                 nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onSignal, impl_.get(),
                                                 nullptr);
    g_main_context_pop_thread_default(impl_->context);
    impl_->thread = std::thread([impl = impl_.get()] {
        g_main_context_push_thread_default(impl->context);
        g_main_loop_run(impl->loop);
        g_main_context_pop_thread_default(impl->context);
    });
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() {
    // Quitting goes through the queue so that work posted earlier still runs, and so that the quit
    // can't come before the thread has entered the loop and get lost.
    impl_->enqueue([impl = impl_.get()] { g_main_loop_quit(impl->loop); });
    impl_->thread.join();
    // Unsubscribing waits for the join, since until then the thread may be inside onSignal.
    g_dbus_connection_signal_unsubscribe(impl_->connection, impl_->actionSubscription);
    g_dbus_connection_signal_unsubscribe(impl_->connection, impl_->closedSubscription);
    g_dbus_connection_close_sync(impl_->connection, nullptr, nullptr);
    g_object_unref(impl_->connection);
    g_main_loop_unref(impl_->loop);
    // Frees any work still queued, unrun, with the context.
    g_main_context_unref(impl_->context);
}

void FreedesktopNotificationCenter::post(const DesktopNotification& notification) {
    // The lambda holds a copy, as the caller's notification may be gone when the thread gets to
    // it.
    impl_->enqueue([impl = impl_.get(), notification] { impl->send(notification); });
}

void FreedesktopNotificationCenter::withdrawAll() {
    impl_->enqueue([impl = impl_.get()] { impl->withdraw(); });
}

// An action already being handled may still reach the previous handler after this returns; an
// empty handler drops later clicks.
void FreedesktopNotificationCenter::setActionHandler(ActionHandler onAction) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->onAction = std::move(onAction);
}

// Blocks the caller's thread for up to three calls. A service that isn't running but can be
// started doesn't count as off; with neither list naming it, the answer is true without asking
// about Inhibited.
bool FreedesktopNotificationCenter::notificationsOff() {
    // GDBus connections may be used from any thread; nothing of the center's own thread is touched here.
    if (!impl_->nameListed("ListNames") && !impl_->nameListed("ListActivatableNames"))
        return true;
    return impl_->inhibited();
}

bool FreedesktopNotificationCenter::openSettings() {
    return notificationSettings::open(
        impl_->options.applicationFolders.value_or(notificationSettings::applicationFolders(processEnvironment())));
}

// Returns once the work queued before it has run, and its own lambda too, which is why that may
// hold done by reference. Later signals from the service aren't waited for.
void FreedesktopNotificationCenter::flush() {
    std::promise<void> done;
    auto finished = done.get_future();
    impl_->enqueue([&done] { done.set_value(); });
    finished.wait();
}

} // namespace qm

#pragma once

#include "fakes/PrivateBus.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::fakes {

/// A private D-Bus bus of its own with python3-dbusmock's notification daemon on it, started by the test
/// and stopped with it. Records every Notify call and emits the daemon's signals on request.
class PrivateNotificationDaemon {
public:
    struct NotifyCall {
        std::string appName;
        std::uint32_t replacesID = 0;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::map<std::string, std::string> hints; // every hint printed in GVariant text form
        std::int32_t timeout = 0;
    };

    /// Empty when the daemon can run here; else why not.
    static std::string skipReason() {
        if (auto reason = PrivateBus::skipReason(); !reason.empty())
            return reason;
        int status = 0;
        if (!g_spawn_command_line_sync("/usr/bin/python3 -c 'import dbusmock'", nullptr, nullptr, &status, nullptr) ||
            status != 0)
            return "python3-dbusmock is missing (scripts/install-deps.sh installs it)";
        return {};
    }

    /// Which programs are on the private bus.
    enum class Service {
        running, ///< the notification daemon owns its name
        absent,  ///< the bus alone: no notification service at all
    };

    explicit PrivateNotificationDaemon(Service service = Service::running) {
        if (service == Service::running)
            start();
    }

    ~PrivateNotificationDaemon() { stop(); }

    /// The daemon ends and another one takes the service's name on the same bus, as when a desktop's shell
    /// restarts; it numbers its notifications afresh and has seen no call.
    void restart() {
        stop();
        start();
    }

    PrivateNotificationDaemon(const PrivateNotificationDaemon&) = delete;
    PrivateNotificationDaemon& operator=(const PrivateNotificationDaemon&) = delete;

    const std::string& address() const { return bus_.address(); }
    /// A connection of the test's own on the private bus (another program, as far as the center can tell).
    GDBusConnection* connection() const { return bus_.connection(); }

    std::vector<NotifyCall> notifyCalls() {
        GVariant* reply = mockCall("GetMethodCalls", g_variant_new("(s)", "Notify"), "(a(tav))");
        std::vector<NotifyCall> calls;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(tav))", &iter);
        guint64 when = 0;
        GVariantIter* args = nullptr;
        while (g_variant_iter_next(iter, "(tav)", &when, &args)) {
            std::vector<GVariant*> values;
            GVariant* value = nullptr;
            while (g_variant_iter_next(args, "v", &value))
                values.push_back(value);
            g_variant_iter_free(args);
            if (values.size() == 8) {
                NotifyCall call;
                call.appName = g_variant_get_string(values[0], nullptr);
                call.replacesID = g_variant_get_uint32(values[1]);
                call.summary = g_variant_get_string(values[3], nullptr);
                call.body = g_variant_get_string(values[4], nullptr);
                gsize count = 0;
                const gchar** actions = g_variant_get_strv(values[5], &count);
                call.actions.assign(actions, actions + count);
                g_free(actions);
                GVariantIter hints;
                g_variant_iter_init(&hints, values[6]);
                const gchar* key = nullptr;
                GVariant* hint = nullptr;
                while (g_variant_iter_next(&hints, "{&sv}", &key, &hint)) {
                    gchar* text = g_variant_print(hint, FALSE);
                    call.hints[key] = text;
                    g_free(text);
                    g_variant_unref(hint);
                }
                call.timeout = g_variant_get_int32(values[7]);
                calls.push_back(std::move(call));
            }
            for (GVariant* v : values)
                g_variant_unref(v);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return calls;
    }

    /// The ids of the notifications the daemon was asked to close, in order.
    std::vector<std::uint32_t> closeCalls() {
        GVariant* reply = mockCall("GetMethodCalls", g_variant_new("(s)", "CloseNotification"), "(a(tav))");
        std::vector<std::uint32_t> ids;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(tav))", &iter);
        guint64 when = 0;
        GVariantIter* args = nullptr;
        while (g_variant_iter_next(iter, "(tav)", &when, &args)) {
            GVariant* value = nullptr;
            if (g_variant_iter_next(args, "v", &value)) {
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
                    ids.push_back(g_variant_get_uint32(value));
                else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
                    ids.push_back(static_cast<std::uint32_t>(g_variant_get_int32(value)));
                g_variant_unref(value);
            }
            g_variant_iter_free(args);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return ids;
    }

    /// The daemon reports that the user clicked (key "default") or pressed a button of notification `id`.
    void emitActionInvoked(std::uint32_t id, const std::string& key) {
        emit("ActionInvoked", "us", g_variant_new("(us)", id, key.c_str()));
    }

    void emitClosed(std::uint32_t id) { emit("NotificationClosed", "uu", g_variant_new("(uu)", id, 2u)); }

    /// The daemon publishes its do-not-disturb switch as the "Inhibited" property, set to `inhibited`.
    void setInhibited(bool inhibited) {
        GVariant* value = g_variant_new_boolean(inhibited ? TRUE : FALSE);
        if (!hasInhibited_) {
            g_variant_unref(mockCall(
                "AddProperty", g_variant_new("(ssv)", "org.freedesktop.Notifications", "Inhibited", value), "()"));
            hasInhibited_ = true;
            return;
        }
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus_.connection(), "org.freedesktop.Notifications",
                                        "/org/freedesktop/Notifications", "org.freedesktop.DBus.Properties", "Set",
                                        g_variant_new("(ssv)", "org.freedesktop.Notifications", "Inhibited", value),
                                        G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        check(reply != nullptr, error, "setting Inhibited failed");
        g_variant_unref(reply);
    }

private:
    void start() {
        GError* error = nullptr;
        GSubprocessLauncher* launcher = PrivateBus::childLauncher(G_SUBPROCESS_FLAGS_NONE);
        g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), TRUE);
        mock_ = g_subprocess_launcher_spawn(launcher, &error, "/usr/bin/python3", "-m", "dbusmock", "--template",
                                            "notification_daemon", nullptr);
        g_object_unref(launcher);
        check(mock_ != nullptr, error, "dbusmock didn't start");
        bus_.waitForOwner("org.freedesktop.Notifications", mock_);
        hasInhibited_ = false;
    }

    void stop() {
        if (mock_ == nullptr)
            return;
        g_subprocess_force_exit(mock_);
        g_subprocess_wait(mock_, nullptr, nullptr);
        g_object_unref(mock_);
        mock_ = nullptr;
        // The bus lets go of the name once it sees the daemon gone.
        for (int attempt = 0; attempt < 500 && bus_.hasOwner("org.freedesktop.Notifications"); ++attempt)
            g_usleep(20000);
    }

    GVariant* mockCall(const char* method, GVariant* parameters, const char* replyType) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_.connection(), "org.freedesktop.Notifications",
                                                      "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
                                                      method, parameters, G_VARIANT_TYPE(replyType),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        check(reply != nullptr, error, std::string("dbusmock's ") + method + " failed");
        return reply;
    }

    // The daemon itself emits the signal, so it comes from the owner of the service's name.
    void emit(const char* signal, const char* signature, GVariant* arguments) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
        const gsize n = g_variant_n_children(arguments);
        for (gsize i = 0; i < n; ++i) {
            GVariant* child = g_variant_get_child_value(arguments, i);
            g_variant_builder_add(&args, "v", child);
            g_variant_unref(child);
        }
        g_variant_unref(g_variant_ref_sink(arguments));
        g_variant_unref(mockCall(
            "EmitSignal", g_variant_new("(sssav)", "org.freedesktop.Notifications", signal, signature, &args), "()"));
    }

    static void check(bool ok, GError* error, const std::string& what) { PrivateBus::check(ok, error, what); }

    PrivateBus bus_; // stopped after the daemon on it
    GSubprocess* mock_ = nullptr;
    bool hasInhibited_ = false;
};

} // namespace qm::fakes

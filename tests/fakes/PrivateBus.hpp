#pragma once

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <stdexcept>
#include <string>

namespace qm::fakes {

/// A D-Bus message bus of its own, started by the test and stopped with it. It starts no service on request but
/// those of the service folder it is given (the machine's service files aren't read): only what the test runs on
/// it answers. Holds a connection of the test's own, which other programs on the bus see as one more client.
class PrivateBus {
public:
    /// Empty when a bus can run here; else why not.
    static std::string skipReason() {
        if (!g_file_test("/usr/bin/dbus-daemon", G_FILE_TEST_IS_EXECUTABLE))
            return "dbus-daemon is missing (scripts/install-deps.sh installs dbus-daemon)";
        return {};
    }

    explicit PrivateBus(const std::string& serviceFolder = {}) {
        GError* error = nullptr;
        gchar* config = nullptr;
        const int fd = g_file_open_tmp("qm-bus-XXXXXX.conf", &config, &error);
        check(fd >= 0, error, "no bus configuration");
        close(fd);
        configFile_ = config;
        g_free(config);
        const std::string text =
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
            "</policy>" +
            (serviceFolder.empty() ? std::string() : "<servicedir>" + serviceFolder + "</servicedir>") + "</busconfig>";
        check(g_file_set_contents(configFile_.c_str(), text.c_str(), -1, &error) != FALSE, error,
              "no bus configuration");
        GSubprocessLauncher* launcher = childLauncher(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
        bus_ = g_subprocess_launcher_spawn(launcher, &error, "/usr/bin/dbus-daemon",
                                           ("--config-file=" + configFile_).c_str(), "--nofork", "--print-address=1",
                                           nullptr);
        g_object_unref(launcher);
        check(bus_ != nullptr, error, "dbus-daemon didn't start");
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_));
        gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, &error);
        g_object_unref(lines);
        check(line != nullptr, error, "dbus-daemon printed no address");
        address_ = line;
        g_free(line);
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        check(connection_ != nullptr, error, "the private bus can't be reached");
    }

    ~PrivateBus() {
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (bus_ != nullptr) {
            g_subprocess_force_exit(bus_);
            g_subprocess_wait(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        g_unlink(configFile_.c_str());
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    GDBusConnection* connection() const { return connection_; }

    bool hasOwner(const std::string& name) const {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply == nullptr)
            return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned != FALSE;
    }

    /// Waits until a program started on the bus owns `name`; `process` ending first, or ten seconds passing,
    /// throws. Waiting for another program to start is real time; the limit only stops a hung test.
    void waitForOwner(const std::string& name, GSubprocess* process) const {
        for (int attempt = 0; !hasOwner(name); ++attempt) {
            if (attempt == 500 || (process != nullptr && g_subprocess_get_identifier(process) == nullptr))
                throw std::runtime_error("nothing took " + name + " on the private bus");
            g_usleep(20000);
        }
    }

    /// Starts programs that end with the test: one a crashed test left behind would hold its output open for ctest.
    static GSubprocessLauncher* childLauncher(GSubprocessFlags flags) {
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
        g_subprocess_launcher_set_child_setup(
            launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
        return launcher;
    }

    static void check(bool ok, GError* error, const std::string& what) {
        if (ok)
            return;
        std::string reason = error != nullptr ? error->message : "unknown error";
        if (error != nullptr)
            g_error_free(error);
        throw std::runtime_error(what + ": " + reason);
    }

private:
    GSubprocess* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::string address_;
    std::string configFile_;
};

} // namespace qm::fakes

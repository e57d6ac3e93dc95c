// Hand-overs to the desktop that the desktop turns down: the real xdg-open without a desktop to ask, and stand-ins
// for the opener and the mail composer; each failure reaches the workspace's handler with what to copy, and nothing
// the desktop's scripts print reaches Quillmark's terminal; and the desktop's own bus where the run's is a private one.
// GLib's headers come before Qt's: their "signals" fields would meet Qt's keyword macro.
#include <gio/gio.h>

#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Desktop/DesktopWorkspace.hpp"
#include "Quillmark/UI/Presentation/HandOverAlert.hpp"
#include "fakes/PrivateBus.hpp"

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

/// Everything written to standard error while it lives goes to a file instead (a child inherits it).
class CapturedStderr final {
public:
    explicit CapturedStderr(fs::path file) : file_(std::move(file)) {
        ::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    std::string restore() {
        if (saved_ >= 0) {
            ::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path file_;
    int saved_ = -1;
};

/// A stand-in for a desktop program that prints what xdg-open prints on a desktop without handlers and fails.
fs::path failingProgram(const fs::path& folder, const std::string& name) {
    const fs::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\necho \"grep: /nonexistent: No such file or directory\" >&2\n"
                              "echo \""
                           << name << ": no method available for opening '$1'\" >&2\nexit 3\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

/// The process environment with some variables changed for as long as it lives.
class ChangedEnvironment final {
public:
    ChangedEnvironment(std::initializer_list<std::pair<const char*, const char*>> changes) {
        for (const auto& [name, value] : changes) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            if (value == nullptr)
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~ChangedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<QByteArray>>> saved_;
};

TEST(HandOverTest, TheRealXdgOpenWithNothingToOpenAFileIsReportedAndKeepsQuiet) {
    if (!fs::exists(DesktopWorkspace::defaultOpener()))
        GTEST_SKIP() << "no xdg-open";
    TemporaryFolder folder{"qm-hand-over-"};
    const fs::path file = folder.path() / "Quillmark Diagnostics.qmunknown";
    std::ofstream(file) << "nothing opens this";
    // A desktop with no session and no browser: xdg-open finds no method, as on a plain X server.
    ChangedEnvironment bare{{"DISPLAY", ""},
                            {"WAYLAND_DISPLAY", nullptr},
                            {"XDG_CURRENT_DESKTOP", nullptr},
                            {"DESKTOP_SESSION", nullptr},
                            {"BROWSER", ""}};
    DesktopWorkspace workspace(std::nullopt, std::nullopt);
    std::vector<HandOverFailure> failures;
    workspace.setOnFailure([&](const HandOverFailure& failure) { failures.push_back(failure); });

    CapturedStderr captured(folder.path() / "stderr.txt");
    EXPECT_TRUE(workspace.openFile(file)) << "taken: the desktop answers later";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failures.empty() && workspace.running() == 0; }, 20000));
    const std::string printed = captured.restore();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], (HandOverFailure{HandOverFailure::Kind::file, file.string(), {}}));
    EXPECT_EQ(printed, "") << "xdg-open's words go to the log";
}

TEST(HandOverTest, EachKindOfHandOverReportsWhatToCopy) {
    TemporaryFolder folder{"qm-hand-over-"};
    const fs::path opener = failingProgram(folder.path(), "xdg-open");
    const fs::path composer = failingProgram(folder.path(), "xdg-email");
    const fs::path file = folder.path() / "notes.txt";
    std::ofstream(file) << "x";
    const fs::path zip = folder.path() / "Quillmark Diagnostics.zip";
    std::ofstream(zip) << "zip";
    // No session bus: the file manager can't be asked, so the folder is opened, which fails too.
    ChangedEnvironment noBus{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qm-bus"}};
    DesktopWorkspace workspace(std::nullopt, composer, opener);
    std::vector<HandOverFailure> failures;
    workspace.setOnFailure([&](const HandOverFailure& failure) { failures.push_back(failure); });

    MailDraft mail{"help@example.com", "Quillmark 1.0 feedback", "What happened?", {zip}};
    struct Case {
        const char* name;
        std::function<bool()> handOver;
        HandOverFailure expected;
        std::string headline;
        std::string copied;
    };
    const std::vector<Case> cases{
        {"a web address",
         [&] { return workspace.openLink("https://example.com/help"); },
         {HandOverFailure::Kind::address, "https://example.com/help", {}},
         "Quillmark couldn't open the link",
         "https://example.com/help"},
        {"a mail address",
         [&] { return workspace.openLink("mailto:help@example.com?subject=Hi"); },
         {HandOverFailure::Kind::address, "mailto:help@example.com?subject=Hi", {}},
         "No mail app is set up",
         "help@example.com"},
        {"a file",
         [&] { return workspace.openFile(file); },
         {HandOverFailure::Kind::file, file.string(), {}},
         "Quillmark couldn't open notes.txt",
         file.string()},
        {"a file to show",
         [&] { return workspace.reveal(file); },
         {HandOverFailure::Kind::item, file.string(), {}},
         "Quillmark couldn't show notes.txt",
         file.string()},
        {"a mail",
         [&] { return workspace.composeMail(mail); },
         {HandOverFailure::Kind::mail, "help@example.com", {zip}},
         "No mail app is set up",
         "help@example.com"},
    };
    CapturedStderr captured(folder.path() / "stderr.txt");
    for (const auto& c : cases) {
        failures.clear();
        EXPECT_TRUE(c.handOver()) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !failures.empty() && workspace.running() == 0; }, 10000)) << c.name;
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0], c.expected) << c.name;
        const AlertRequest alert = kit::handOverAlert(failures[0]);
        EXPECT_EQ(alert.messageText, c.headline) << c.name;
        ASSERT_TRUE(alert.textField) << c.name;
        EXPECT_EQ(alert.textField->text, c.copied) << c.name << ": the field shows what the copy button copies";
        EXPECT_TRUE(alert.textField->readOnly);
        EXPECT_EQ(kit::handOverCopyText(failures[0]), c.copied) << c.name;
    }
    EXPECT_EQ(captured.restore(), "") << "nothing the desktop's scripts say reaches the terminal";
    EXPECT_NE(kit::handOverAlert({HandOverFailure::Kind::mail, "help@example.com", {zip}})
                  .informativeText.find("attach Quillmark Diagnostics.zip from " + folder.path().string()),
              std::string::npos);
}

/// A file manager on a bus of the test's own: it takes org.freedesktop.FileManager1 and keeps what ShowItems gets.
class FakeFileManager final {
public:
    explicit FakeFileManager(const fakes::PrivateBus& bus) : connection_(bus.connection()) {
        GError* error = nullptr;
        info_ = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>",
            &error);
        fakes::PrivateBus::check(info_ != nullptr, error, "no interface");
        static const GDBusInterfaceVTable table{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                GVariant* uris = g_variant_get_child_value(parameters, 0);
                gsize count = 0;
                const gchar** each = g_variant_get_strv(uris, &count);
                for (gsize i = 0; i < count; ++i)
                    static_cast<FakeFileManager*>(self)->shown.emplace_back(each[i]);
                g_free(each);
                g_variant_unref(uris);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        object_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", info_->interfaces[0],
                                                    &table, this, nullptr, &error);
        fakes::PrivateBus::check(object_ != 0, error, "no object");
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, &error);
        fakes::PrivateBus::check(reply != nullptr, error, "the name wasn't given");
        g_variant_unref(reply);
    }
    ~FakeFileManager() {
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(info_);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    std::vector<std::string> shown;

private:
    GDBusConnection* connection_;
    GDBusNodeInfo* info_ = nullptr;
    guint object_ = 0;
};

// A run whose session bus is a private one (run.sh's keyring) names the desktop's bus: the file manager is asked
// there, and the programs handed a file or an address get it as their session bus.
TEST(HandOverTest, TheDesktopsBusServesTheFileManagerAndTheHandOverPrograms) {
    if (const std::string why = fakes::PrivateBus::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    TemporaryFolder folder{"qm-hand-over-"};
    fakes::PrivateBus desktop;
    FakeFileManager fileManager(desktop);
    const fs::path said = folder.path() / "bus.txt";
    const fs::path opener = folder.path() / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > '" << said.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    const fs::path item = folder.path() / "Tally 2.3.zip";
    std::ofstream(item) << "zip";
    // The process's own session bus is one where nothing answers, as the keyring's bus has no file manager.
    ChangedEnvironment privateBus{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qm-keyring-bus"}};
    DesktopWorkspace workspace(std::nullopt, std::nullopt, opener, desktop.address());
    std::vector<HandOverFailure> failures;
    workspace.setOnFailure([&](const HandOverFailure& failure) { failures.push_back(failure); });

    EXPECT_TRUE(workspace.reveal(item));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.empty(); }, 10000)) << "the file manager wasn't asked";
    EXPECT_EQ(
        fileManager.shown,
        std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(item.string())).toString().toStdString()});
    EXPECT_TRUE(workspace.openLink("https://example.com/help"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace.running() == 0 && fs::exists(said); }, 10000));
    EXPECT_EQ(files::read(said), desktop.address());
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace qm

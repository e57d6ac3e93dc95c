// Hand-overs to the desktop that the desktop turns down: the real xdg-open without a desktop to ask, and stand-ins
// for the opener and the mail composer; each failure reaches the workspace's handler with what to copy, and nothing
// the desktop's scripts print reaches Quillmark's terminal; the desktop's own bus where the run's is a private one;
// and hand-overs that answer at once: a file manager that doesn't run isn't waited for, one that doesn't answer
// only for a short while, and the pointer shows a hand-over on its way.
// GLib's headers come before Qt's: their "signals" fields would meet Qt's keyword macro.
#include <gio/gio.h>

#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Desktop/DesktopWorkspace.hpp"
#include "Quillmark/UI/Presentation/HandOverAlert.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/NamesSetApart.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/PrivateBus.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

/// Whether the pointer shows that a hand-over is on its way.
bool pointerShowsBusy() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::BusyCursor;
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

// A hand-over alert is a sentence about the user's own file, shown when the desktop turns it down, which no screen
// run opens: the file's name is set apart in it, whatever script or direction control the name holds.
TEST(HandOverTest, EveryAlertKeepsTheFilesNameSetApart) {
    using Kind = HandOverFailure::Kind;
    for (const testing::HostileName& name : testing::hostileNames()) {
        const std::string path = "/home/user/" + name.text + "/" + name.text + " Notes.txt";
        const HandOverFailure failures[] = {
            {Kind::file, path, {}},
            {Kind::item, path, {}},
            {Kind::mail, "help@example.com", {fs::path(path)}},
        };
        for (const HandOverFailure& failure : failures) {
            const AlertRequest alert = kit::handOverAlert(failure);
            for (const std::string& text : {alert.messageText, alert.informativeText})
                EXPECT_EQ(testing::nameOutsideIsolate(QString::fromStdString(text)), std::nullopt)
                    << name.label << ", kind " << static_cast<int>(failure.kind);
        }
    }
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
        static const GDBusInterfaceVTable table{[](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                   const gchar*, GVariant* parameters,
                                                   GDBusMethodInvocation* invocation, gpointer self) {
                                                    GVariant* uris = g_variant_get_child_value(parameters, 0);
                                                    gsize count = 0;
                                                    const gchar** each = g_variant_get_strv(uris, &count);
                                                    auto* manager = static_cast<FakeFileManager*>(self);
                                                    for (gsize i = 0; i < count; ++i)
                                                        manager->shown.emplace_back(each[i]);
                                                    g_free(each);
                                                    g_variant_unref(uris);
                                                    if (manager->answers)
                                                        g_dbus_method_invocation_return_value(invocation, nullptr);
                                                    else
                                                        manager->held_.push_back(invocation);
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
        answerLate();
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(info_);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    std::vector<std::string> shown;
    /// Whether ShowItems is answered; else the calls are held until answerLate().
    bool answers = true;

    /// Answers the held calls now, with the file manager's refusal.
    void answerLate() {
        for (GDBusMethodInvocation* each : held_)
            g_dbus_method_invocation_return_dbus_error(each, "org.freedesktop.DBus.Error.Failed", "not now");
        held_.clear();
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    std::vector<GDBusMethodInvocation*> held_;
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
    EXPECT_TRUE(QTest::qWaitFor([] { return !pointerShowsBusy(); }, 10000)) << "busy after both answered";
}

/// A stand-in opener that runs until the test lets it go (a handler in the foreground, or a slow desktop), then
/// fails as xdg-open does without a handler.
class HeldOpener final {
public:
    explicit HeldOpener(const fs::path& folder) : gate_(folder / "gate"), program_(folder / "held-xdg-open") {
        ::mkfifo(gate_.c_str(), 0600);
        std::ofstream(program_) << "#!/bin/sh\nread answer < '" << gate_.string() << "'\nexit 3\n";
        fs::permissions(program_, fs::perms::owner_all);
    }
    ~HeldOpener() { release(); }
    HeldOpener(const HeldOpener&) = delete;
    HeldOpener& operator=(const HeldOpener&) = delete;

    const fs::path& program() const { return program_; }
    /// Lets the run end once it waits (it has just been started: waiting for it to start is real time, the limit
    /// only stops a hung test).
    void letGo() const {
        for (int attempt = 0; attempt < 1000 && !release(); ++attempt)
            QTest::qWait(10);
    }

private:
    /// Lets a run that waits now end; false when none does.
    bool release() const {
        const int fd = ::open(gate_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        [[maybe_unused]] const auto written = ::write(fd, "go\n", 3);
        ::close(fd);
        return true;
    }

    fs::path gate_;
    fs::path program_;
};

TEST(HandOverTest, ThePointerShowsAHandOverOnItsWayUntilItArrivesOrForAMomentAtMost) {
    TemporaryFolder folder{"qm-hand-over-"};
    const HeldOpener opener(folder.path());
    ManualClock clock;
    fakes::ManualScheduler scheduler(clock);
    DesktopWorkspace workspace(std::nullopt, std::nullopt, opener.program(), std::nullopt, &scheduler);
    std::vector<HandOverFailure> failures;
    workspace.setOnFailure([&](const HandOverFailure& failure) { failures.push_back(failure); });

    // The desktop turns it down after a while: busy until then.
    ASSERT_TRUE(workspace.openLink("https://example.com/help"));
    EXPECT_TRUE(pointerShowsBusy()) << "nothing shows that the link is on its way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.running() == 1; }, 10000));
    opener.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty() && workspace.running() == 0; }, 10000));
    EXPECT_FALSE(pointerShowsBusy()) << "the pointer stays busy after the desktop answered";

    // A handler that stays in the foreground keeps its opener running: the pointer is busy only for a moment.
    ASSERT_TRUE(workspace.openLink("https://example.com/help"));
    EXPECT_TRUE(pointerShowsBusy());
    clock.advance(DesktopWorkspace::busyLimit - std::chrono::milliseconds(1));
    scheduler.runDue();
    EXPECT_TRUE(pointerShowsBusy());
    clock.advance(std::chrono::milliseconds(1));
    scheduler.runDue();
    EXPECT_FALSE(pointerShowsBusy()) << "busy for as long as the handler runs";
    EXPECT_EQ(workspace.running(), 1);
    opener.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.running() == 0; }, 10000));
    EXPECT_FALSE(pointerShowsBusy());
}

TEST(HandOverTest, AFileManagerThatDoesntRunIsntAskedSoTheFolderOpensAtOnce) {
    if (const std::string why = fakes::PrivateBus::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    TemporaryFolder folder{"qm-hand-over-"};
    // The bus could start a file manager, which would take its time (here it ends without taking the name).
    const fs::path started = folder.path() / "file-manager-started";
    const fs::path services = folder.path() / "services";
    fs::create_directories(services);
    const fs::path program = folder.path() / "file-manager";
    std::ofstream(program) << "#!/bin/sh\ntouch '" << started.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(services / "org.freedesktop.FileManager1.service")
        << "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" << program.string() << "\n";
    fakes::PrivateBus desktop(services.string());
    const fs::path opener = failingProgram(folder.path(), "xdg-open");
    const fs::path item = folder.path() / "Tally 2.3.zip";
    std::ofstream(item) << "zip";
    DesktopWorkspace workspace(std::nullopt, std::nullopt, opener, desktop.address());
    std::vector<HandOverFailure> failures;
    workspace.setOnFailure([&](const HandOverFailure& failure) { failures.push_back(failure); });

    EXPECT_TRUE(workspace.reveal(item));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty() && workspace.running() == 0; }, 10000));
    EXPECT_EQ(failures, (std::vector<HandOverFailure>{{HandOverFailure::Kind::item, item.string(), {}}}));
    EXPECT_FALSE(fs::exists(started)) << "the bus was asked to start a file manager, and the user waited for it";
    EXPECT_FALSE(pointerShowsBusy());
}

TEST(HandOverTest, AFileManagerThatDoesntAnswerGivesWayToTheFolderAfterAShortWhile) {
    if (const std::string why = fakes::PrivateBus::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    TemporaryFolder folder{"qm-hand-over-"};
    fakes::PrivateBus desktop;
    FakeFileManager fileManager(desktop);
    fileManager.answers = false;
    const fs::path opener = failingProgram(folder.path(), "xdg-open");
    const fs::path item = folder.path() / "Tally 2.3.zip";
    std::ofstream(item) << "zip";
    ManualClock clock;
    fakes::ManualScheduler scheduler(clock);
    DesktopWorkspace workspace(std::nullopt, std::nullopt, opener, desktop.address(), &scheduler);
    std::vector<HandOverFailure> failures;
    workspace.setOnFailure([&](const HandOverFailure& failure) { failures.push_back(failure); });

    EXPECT_TRUE(workspace.reveal(item));
    EXPECT_TRUE(pointerShowsBusy()) << "nothing shows that the file is on its way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.empty(); }, 10000)) << "the file manager wasn't asked";
    QCoreApplication::processEvents();
    clock.advance(DesktopWorkspace::fileManagerLimit - std::chrono::milliseconds(1));
    scheduler.runDue();
    EXPECT_EQ(workspace.running(), 0) << "the folder opened before the file manager's time was up";
    clock.advance(std::chrono::milliseconds(1));
    scheduler.runDue();
    EXPECT_EQ(workspace.running(), 1) << "the folder isn't opened instead";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty() && workspace.running() == 0; }, 10000));
    EXPECT_EQ(failures, (std::vector<HandOverFailure>{{HandOverFailure::Kind::item, item.string(), {}}}));
    EXPECT_FALSE(pointerShowsBusy());

    // Its refusal, after the folder was opened instead, opens nothing more. It reaches Quillmark before the file
    // manager's answer to the next item, which comes the same way after it.
    fileManager.answerLate();
    fileManager.answers = true;
    EXPECT_TRUE(workspace.reveal(item));
    ASSERT_TRUE(QTest::qWaitFor([] { return !pointerShowsBusy(); }, 10000));
    EXPECT_EQ(fileManager.shown.size(), 2u);
    EXPECT_EQ(workspace.running(), 0);
    EXPECT_EQ(failures.size(), 1u) << "the late refusal opened the folder again";
}

} // namespace
} // namespace qm

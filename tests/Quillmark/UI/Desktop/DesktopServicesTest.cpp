// The desktop bridge screens use: the workspace's path and address rules, the programs it hands mail and files
// over to, the main queue (Qt's panels are QtDialogServiceTest's, the alerts AlertDialogTest's).
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/Desktop/DesktopWorkspace.hpp"
#include "Quillmark/UI/Desktop/QtMainQueue.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>

namespace qm {
namespace {

// Checks which paths and links the workspace agrees to open, then what it passes to the mail
// composer and the editor, and last that queued work runs on the main thread. The rules are plain
// functions tested with tables and with real files in a temporary folder. For the programs, a
// small shell script stands in and reports its arguments through a FIFO, so the tests see what was
// really passed on. That script can't finish until the test reads from the FIFO, so the order is
// always to start the program first and then ask for its arguments.
TEST(WorkspaceRulesTest, PathsMustBeAbsoluteAndNeverClimb) {
    struct Case {
        std::string path;
        bool acceptable;
    };
    // Only a component that is exactly ".." climbs: "/Users/me/.." is refused while
    // "/Users/me/..hidden" is an ordinary name. A single "." stays in place and is accepted.
    const Case cases[] = {
        {"/Users/me/App/App.xcodeproj", true},
        {"/", true},
        {"relative/file.txt", false},
        {"", false},
        {"-rf", false},
        {"/Users/me/../../etc/passwd", false},
        {"/Users/me/..", false},
        {"/Users/me/..hidden", true},
        {"/Users/me/./file", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspace::isAcceptablePath(c.path), c.acceptable) << c.path;
}

// One execute bit is enough to refuse a file, whoever it belongs to. Permissions are set
// explicitly after each file is written, so the result doesn't depend on the umask of the machine
// running the test.
TEST(WorkspaceRulesTest, OnlyRegularFilesNobodyMayRunOpenDirectly) {
    TemporaryFolder folder{"qm-workspace-"};
    const auto plain = folder.path() / "Info.plist";
    std::ofstream(plain) << "<plist/>";
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto script = folder.path() / "build.sh";
    std::ofstream(script) << "#!/bin/sh\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The owner can't run this one, only the group can, so a check of the owner's bit alone would
    // let it through.
    const auto groupRunnable = folder.path() / "tool";
    std::ofstream(groupRunnable) << "x";
    std::filesystem::permissions(groupRunnable,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_exec);
    // Links are judged by what they point to: the one to the script is refused and the one to the
    // plain file is accepted.
    const auto linkToScript = folder.path() / "link";
    std::filesystem::create_symlink(script, linkToScript);
    const auto linkToPlain = folder.path() / "plain-link";
    std::filesystem::create_symlink(plain, linkToPlain);
    const auto desktopEntry = folder.path() / "App.desktop";
    std::ofstream(desktopEntry) << "[Desktop Entry]\n";
    std::filesystem::permissions(desktopEntry, std::filesystem::perms::owner_all);

    EXPECT_TRUE(workspace::mayOpenDirectly(plain));
    EXPECT_TRUE(workspace::mayOpenDirectly(linkToPlain));
    EXPECT_FALSE(workspace::mayOpenDirectly(script));
    EXPECT_FALSE(workspace::mayOpenDirectly(groupRunnable));
    EXPECT_FALSE(workspace::mayOpenDirectly(linkToScript));
    EXPECT_FALSE(workspace::mayOpenDirectly(desktopEntry));
    EXPECT_FALSE(workspace::mayOpenDirectly(folder.path()));
    EXPECT_FALSE(workspace::mayOpenDirectly(folder.path() / "missing"));
    // This path leads to the same Info.plist that was accepted above. It's refused for the ".." in
    // its spelling, so the path rule holds here too.
    EXPECT_FALSE(workspace::mayOpenDirectly(folder.path() / ".." / folder.path().filename() / "Info.plist"));
}

TEST(WorkspaceRulesTest, OnlyWebAndMailAddressesOpen) {
    struct Case {
        std::string address;
        bool openable;
    };
    const Case cases[] = {
        {"https://quillmark.dev/help", true},
        {"http://example.com", true},
        {"mailto:support@example.com?subject=Hi", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"file:///home/me/evil.desktop", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"/just/a/path", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspace::isOpenableLink(c.address), c.openable) << c.address;
}

/// Runs a stand-in program that writes its arguments, one per line, into a FIFO, and reads them back: the read
/// waits for the program itself (bounded by poll), never for a fixed time.
class ArgumentRecorder final {
public:
    // The FIFO is made before the script that writes to it can run. If it were missing, the
    // redirection would create an ordinary file in its place.
    ArgumentRecorder() {
        ::mkfifo(fifo_.c_str(), 0600);
        // The temporary stream is closed at the end of this statement, so the script is complete
        // and no longer open for writing when it's started. Each argument is printed on a line of
        // its own, and the quotes around the FIFO's path keep it one word for the shell.
        std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << fifo_.string() << "'\n";
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    }
    const std::filesystem::path& program() const { return program_; }
    /// The arguments of the one run, once it has written them; none when it didn't within ten seconds.
    std::optional<std::vector<std::string>> arguments() const {
        // Without O_NONBLOCK the open itself would wait until a writer appears, with no limit, if
        // the program never started. With it, the waiting is left to `poll`.
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        std::string text;
        bool written = false;
        for (;;) {
            pollfd wait{fd, POLLIN, 0};
            // Ten seconds for each wait, not for the whole read. A result of zero is a timeout and
            // a negative one a failure; both end the loop.
            if (::poll(&wait, 1, 10'000) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
                written = true;
            } else if (got == 0 && written) {
                // A read of zero bytes means that no writer has the FIFO open. It counts as the
                // end only once something has been read, since before that the program may not
                // have opened it yet.
                break;
            }
        }
        ::close(fd);
        if (!written)
            return std::nullopt;
        std::vector<std::string> lines;
        // Empty lines are dropped, and an argument with line breaks comes back as several entries:
        // the body "What happened?", a blank line and a dash arrives as two.
        for (const auto part : text::nonEmptyParts(text, '\n'))
            lines.emplace_back(part);
        return lines;
    }

private:
    // Members are initialized in the order they're declared, and both paths below are built from
    // this folder, so it has to come first. It's also destroyed last.
    TemporaryFolder folder_{"qm-recorder-"};
    std::filesystem::path fifo_ = folder_.path() / "arguments";
    std::filesystem::path program_ = folder_.path() / "program";
};

TEST(DesktopWorkspaceTest, MailGoesToTheComposerWithTheRecipientLast) {
    const MailDraft draft{"help@example.com",
                          "Quillmark 1.4 (27) feedback",
                          "What happened?\n\n\u2014",
                          {"/home/me/.cache/Quillmark/Feedback/a1B2c3/Quillmark Diagnostics 2026-03-05.zip"}};
    // Compared as a whole list, because each option must be followed directly by its value and the
    // recipient must stand at the end.
    EXPECT_EQ(DesktopWorkspace::mailArguments(draft),
              (std::vector<std::string>{"--utf8", "--subject", draft.subject, "--body", draft.body, "--attach",
                                        draft.attachments[0].string(), "help@example.com"}));
    // A recipient that reads as an option, or an attachment path that isn't plainly absolute, starts nothing.
    for (const MailDraft& refused : {MailDraft{"--attach=/etc/passwd", "s", "b", {}}, MailDraft{"", "s", "b", {}},
                                     MailDraft{"help@example.com", "s", "b", {"relative.zip"}},
                                     MailDraft{"help@example.com", "s", "b", {"/tmp/../etc/passwd"}}}) {
        EXPECT_EQ(DesktopWorkspace::mailArguments(refused), std::nullopt) << refused.recipient;
        // `/bin/true` would start and succeed, so a false result here can come only from the draft
        // being refused.
        EXPECT_FALSE(DesktopWorkspace(std::nullopt, "/bin/true").composeMail(refused));
    }
    EXPECT_FALSE(DesktopWorkspace(std::nullopt, std::nullopt).composeMail(draft)) << "no composer";
    EXPECT_FALSE(DesktopWorkspace(std::nullopt, "/no/such/xdg-email").composeMail(draft));

    const ArgumentRecorder composer;
    // The composer runs as the workspace's child, so the workspace outlives it.
    DesktopWorkspace workspace(std::nullopt, composer.program());
    // The script blocks on opening the FIFO until `arguments()` opens the other end, so
    // `composeMail` has to return without waiting for the program to finish.
    EXPECT_TRUE(workspace.composeMail(draft));
    const auto arguments = composer.arguments();
    ASSERT_TRUE(arguments);
    // Only the ends are compared, since the recorder splits the body at its line breaks and the
    // list no longer matches the arguments one to one. The full list was checked above.
    EXPECT_EQ(arguments->front(), "--utf8");
    EXPECT_EQ(arguments->back(), "help@example.com");
}

TEST(DesktopWorkspaceTest, TheEditorOpensAFileWithOrWithoutALine) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::vector<std::string>>> cases{
        {12, {"--line", "12", "/src/App.swift"}},
        {std::nullopt, {"/src/App.swift"}},
    };
    for (const auto& [line, expected] : cases) {
        // A new recorder for each case, as one recorder reads back a single run.
        const ArgumentRecorder editor;
        // The workspace is a temporary and is gone before the arguments are read, so the editor
        // has to keep running without it, unlike the composer.
        EXPECT_TRUE(DesktopWorkspace(editor.program(), std::nullopt).openInEditor("/src/App.swift", line));
        EXPECT_EQ(editor.arguments(), expected);
    }
    EXPECT_FALSE(DesktopWorkspace(std::nullopt, std::nullopt).openInEditor("src/App.swift", 3)) << "not absolute";
}

TEST(QtMainQueueTest, RunsWorkFromAnyThreadInOrderOnTheMainThread) {
    QtMainQueue queue;
    std::vector<int> order;
    const auto mainThread = std::this_thread::get_id();
    bool onMain = true;
    std::thread worker([&] {
        // `i` is captured by value because the loop has moved on, and the worker has ended, by the
        // time the work runs. The rest is captured by reference and lives until the test ends.
        for (int i = 0; i < 3; ++i)
            queue.post([&, i] {
                order.push_back(i);
                onMain = onMain && std::this_thread::get_id() == mainThread;
            });
    });
    worker.join();
    // All three posts are done once the thread is joined, and no events have been handled yet. An
    // empty list shows that `post` only queues the work and doesn't run it on the calling thread.
    EXPECT_TRUE(order.empty());
    // Runs the queued work on this thread, which is the one `mainThread` was taken from.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

} // namespace
} // namespace qm

#include "ReleaseCore/Tools/ChildProcess.hpp"

#include "Platform/Concurrency/Clock.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace qm {

namespace {

/// A file descriptor closed when it goes out of scope.
class Descriptor final {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

std::string systemReason(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

/// A pipe whose two ends are closed on exec in every child; posix_spawn's dup2 clears the flag on the copy
/// the child keeps.
void makePipe(Descriptor& readEnd, Descriptor& writeEnd, const CommandPlan& plan) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ToolLaunchError(plan, systemReason(errno));
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
}

/// Standard input is a socket pair rather than a pipe: send() with MSG_NOSIGNAL never raises SIGPIPE in this
/// process when the child has stopped reading, whatever the app's signal settings.
void makeInputChannel(Descriptor& ours, Descriptor& childs, const CommandPlan& plan) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw ToolLaunchError(plan, systemReason(errno));
    ours.reset(fds[0]);
    childs.reset(fds[1]);
    ::shutdown(fds[0], SHUT_RD);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
}

/// The events the helper threads and the cancellation hand to the poll loop.
struct RunEvents {
    Descriptor wake;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> timeoutDue{false};
    std::atomic<bool> killDue{false};

    void notify() {
        const std::uint64_t one = 1;
        // eventfd writes of 8 bytes don't fail short; a full counter still leaves the descriptor readable.
        [[maybe_unused]] auto n = ::write(wake.get(), &one, sizeof one);
    }
};

class SpawnSetup final {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

/// A relative program path is taken from the app's current directory: the child enters its working folder
/// before the program is looked up, and a working folder inside a user's project must not choose the program.
std::string programPath(const std::string& executable) {
    if (executable.empty() || executable.front() == '/')
        return executable;
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    return error ? executable : (current / executable).string();
}

/// The group and state of a process, from /proc (none when it is gone or /proc can't tell).
std::optional<std::pair<pid_t, char>> groupAndState(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return std::nullopt;
    std::array<char, 512> buffer;
    const auto n = ::read(file.get(), buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return std::nullopt;
    // "pid (name) state ppid pgrp …": the name may hold anything, so the fields start after its last ")".
    const std::string_view text(buffer.data(), static_cast<std::size_t>(n));
    const auto close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    char state = 0;
    long parent = 0, group = 0;
    if (std::sscanf(std::string(text.substr(close + 1)).c_str(), " %c %ld %ld", &state, &parent, &group) != 3)
        return std::nullopt;
    return std::pair{static_cast<pid_t>(group), state};
}

/// Process descriptors of every live process of a group that this process may signal.
std::vector<int> openGroupMembers(pid_t group) {
    std::vector<int> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        const auto before = groupAndState(pid);
        if (!before || before->first != group || before->second == 'Z' || before->second == 'X')
            continue;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            continue;
        // The descriptor holds the id, so the process read again is the one it names.
        const auto now = groupAndState(pid);
        if (now && now->first == group && now->second != 'Z' && now->second != 'X' &&
            ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0)
            out.push_back(fd);
        else
            ::close(fd);
    }
    return out;
}

class Run final {
public:
    Run(const CommandPlan& plan, const ChildProcessSetup& setup, Clock& clock, std::chrono::milliseconds grace)
        : plan_(plan), setup_(setup), clock_(clock), grace_(grace) {}

    ChildProcessEnd execute(std::stop_token stop) {
        events_.wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!events_.wake.isOpen())
            throw ToolLaunchError(plan_, systemReason(errno));
        Descriptor outRead, outWrite, errRead, errWrite, inWrite, inRead;
        makePipe(outRead, outWrite, plan_);
        makePipe(errRead, errWrite, plan_);
        if (setup_.standardInput)
            makeInputChannel(inWrite, inRead, plan_);

        std::vector<std::string> envText;
        for (const auto& [name, value] : setup_.environment)
            envText.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argText{plan_.executable};
        argText.insert(argText.end(), plan_.arguments.begin(), plan_.arguments.end());
        std::vector<char*> argv;
        for (auto& a : argText)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string program = programPath(plan_.executable);

        SpawnSetup spawn;
        if (plan_.workingDirectory)
            ::posix_spawn_file_actions_addchdir_np(&spawn.actions, plan_.workingDirectory->c_str());
        if (inRead.isOpen())
            ::posix_spawn_file_actions_adddup2(&spawn.actions, inRead.get(), 0);
        else
            ::posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&spawn.actions, outWrite.get(), 1);
        ::posix_spawn_file_actions_adddup2(&spawn.actions, errWrite.get(), 2);
        ::posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&spawn.attributes, &all);
        ::posix_spawnattr_setsigmask(&spawn.attributes, &none);
        ::posix_spawnattr_setpgroup(&spawn.attributes, 0);
        ::posix_spawnattr_setflags(&spawn.attributes,
                                   POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

        std::stop_callback onCancel(stop, [this] {
            events_.cancelled = true;
            events_.notify();
        });

        const int spawnError =
            ::posix_spawn(&pid_, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
        outWrite.reset();
        errWrite.reset();
        inRead.reset();
        if (spawnError != 0)
            throw ToolLaunchError(plan_, systemReason(spawnError));

        // The child stays unreaped until the end of the run, so its process id (and group id) can't be reused
        // while the loop may still signal them.
        processFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        {
            // Helper threads end (and are joined) before the run returns.
            std::jthread timeoutThread;
            if (plan_.timeout) {
                // Clamped so that a huge time-out can't overflow the clock's duration (a century is no limit).
                constexpr double longest = 100.0 * 365 * 24 * 3600;
                const auto limit = std::chrono::duration_cast<Clock::Duration>(
                    std::chrono::duration<double>(std::clamp(*plan_.timeout, 0.0, longest)));
                timeoutThread = std::jthread([this, limit](std::stop_token done) {
                    if (clock_.sleepFor(limit, done) == SleepEnd::elapsed) {
                        events_.timeoutDue = true;
                        events_.notify();
                    }
                });
            }
            try {
                pollUntilEnded(outRead, errRead, inWrite);
            } catch (...) {
                // Never leave a running child behind a failed run (a chunk handler may throw).
                signalAll(SIGKILL);
                int ignored = 0;
                while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
                }
                graceThread_ = {};
                throw;
            }
            if (graceThread_.joinable())
                graceThread_.request_stop();
        }
        graceThread_ = {};

        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ChildProcessEnd end;
        end.exited = !WIFSIGNALED(status);
        end.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
        end.timedOut = timedOut_;
        return end;
    }

private:
    void pollUntilEnded(Descriptor& outRead, Descriptor& errRead, Descriptor& inWrite) {
        if (events_.cancelled)
            terminate();
        std::size_t inputSent = 0;
        const std::string noInput;
        const std::string& input = setup_.standardInput ? *setup_.standardInput : noInput;
        if (inWrite.isOpen() && input.empty())
            inWrite.reset();
        std::array<std::uint8_t, 65536> buffer;
        for (;;) {
            if (!outRead.isOpen() && !errRead.isOpen() && exited_ && members_.empty()) {
                // Members of a killed group close their files before they end: the run waits for their end.
                if (!killSent_ || groupAwaited_)
                    break;
                waitForGroupMembers();
                continue;
            }
            std::vector<pollfd> fds;
            auto watch = [&fds](int fd, short events) { fds.push_back(pollfd{fd, events, 0}); };
            watch(events_.wake.get(), POLLIN);
            if (outRead.isOpen())
                watch(outRead.get(), POLLIN);
            if (errRead.isOpen())
                watch(errRead.get(), POLLIN);
            if (inWrite.isOpen())
                watch(inWrite.get(), POLLOUT);
            if (!exited_ && processFd_.isOpen())
                watch(processFd_.get(), POLLIN);
            for (const auto& member : members_)
                watch(member->get(), POLLIN);
            // Without a process descriptor (old kernels) the end of both outputs stands for the exit.
            if (!processFd_.isOpen() && !outRead.isOpen() && !errRead.isOpen() && members_.empty())
                break;

            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (const auto& p : fds) {
                if (p.revents == 0)
                    continue;
                if (p.fd == events_.wake.get()) {
                    handleEvents();
                } else if (auto member = std::find_if(members_.begin(), members_.end(),
                                                      [&p](const auto& m) { return m->get() == p.fd; });
                           member != members_.end()) {
                    members_.erase(member);
                    // The last killed member is gone: whatever still holds the outputs is outside the group.
                    if (members_.empty())
                        abandonOutputs_ = true;
                } else if (p.fd == processFd_.get()) {
                    siginfo_t info{};
                    // Only looked at, not reaped: the zombie keeps the ids from being reused.
                    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
                    exited_ = true;
                    // The child is gone: what it didn't read of its input is dropped.
                    inWrite.reset();
                    // A group signal that met a fork in progress can miss the new process: say it again now
                    // that the child is gone.
                    if (killSent_)
                        ::kill(-pid_, SIGKILL);
                    else if (terminateSent_)
                        ::kill(-pid_, SIGTERM);
                    // Outputs still held get one grace period (the one already running after a termination);
                    // then the group is ended, and a descendant outside it (a new session) is no longer waited for.
                    if (outRead.isOpen() || errRead.isOpen())
                        startGraceAfterExit();
                } else if (p.fd == inWrite.get()) {
                    const auto n = ::send(inWrite.get(), input.data() + inputSent, input.size() - inputSent,
                                          MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0)
                        inputSent += static_cast<std::size_t>(n);
                    // Sent whole, or the child stopped reading: closing is the end of its input either way.
                    if (inputSent == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN))
                        inWrite.reset();
                } else {
                    Descriptor& pipe = p.fd == outRead.get() ? outRead : errRead;
                    const auto stream = p.fd == outRead.get() ? ToolStream::stdout : ToolStream::stderr;
                    const auto n = ::read(pipe.get(), buffer.data(), buffer.size());
                    if (n > 0) {
                        if (setup_.onChunk)
                            setup_.onChunk(stream, buffer.data(), static_cast<std::size_t>(n));
                    } else if (n == 0 || errno != EINTR) {
                        pipe.reset();
                    }
                }
            }
            if (abandonOutputs_) {
                closeAfterDraining(outRead, ToolStream::stdout, buffer);
                closeAfterDraining(errRead, ToolStream::stderr, buffer);
            }
        }
    }

    void handleEvents() {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(events_.wake.get(), &count, sizeof count);
        if (events_.timeoutDue.exchange(false)) {
            if (!exited_)
                timedOut_ = true;
            terminate();
        }
        if (events_.cancelled)
            terminate();
        if (events_.killDue.exchange(false)) {
            if (!terminateSent_) {
                // The child exited, but a grace period later its outputs are still held: its group is ended as a
                // time-out ends it, so no process the tool left in it outlives the run.
                terminate();
            } else {
                killSent_ = true;
                signalAll(SIGKILL);
                // The child is gone and its grace has passed: the run waits until the killed members of its group
                // have ended, but not for a process outside the group that still holds the outputs.
                if (exited_)
                    waitForGroupMembers();
            }
        }
    }

    /// Hands over what an abandoned output already holds (what the ended processes wrote last), then closes it.
    /// Bounded: whatever still holds it may go on writing.
    template <std::size_t N>
    void closeAfterDraining(Descriptor& pipe, ToolStream stream, std::array<std::uint8_t, N>& buffer) {
        for (int round = 0; pipe.isOpen() && round < 64; ++round) {
            pollfd p{pipe.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) != 1)
                break;
            const auto n = ::read(pipe.get(), buffer.data(), buffer.size());
            if (n <= 0)
                break;
            if (setup_.onChunk)
                setup_.onChunk(stream, buffer.data(), static_cast<std::size_t>(n));
        }
        pipe.reset();
    }

    void waitForGroupMembers() {
        groupAwaited_ = true;
        members_.clear();
        for (const int fd : openGroupMembers(pid_))
            members_.push_back(std::make_unique<Descriptor>(fd));
        if (members_.empty())
            abandonOutputs_ = true;
    }

    /// Asks the child and its group to end, once; a child still there after the grace period is killed.
    void terminate() {
        if (terminateSent_)
            return;
        terminateSent_ = true;
        signalAll(SIGTERM);
        startGrace();
    }

    /// After the grace period, a child still there is killed (when it was asked to end) and, once it has
    /// exited, its outputs are closed.
    void startGrace() {
        graceElapsed_ = false;
        graceThread_ = std::jthread([this](std::stop_token done) {
            if (clock_.sleepFor(grace_, done) == SleepEnd::elapsed) {
                graceElapsed_ = true;
                events_.killDue = true;
                events_.notify();
            }
        });
    }

    void startGraceAfterExit() {
        if (!graceThread_.joinable() || graceElapsed_)
            startGrace();
    }

    void signalAll(int signal) {
        if (processFd_.isOpen() && !exited_)
            ::syscall(SYS_pidfd_send_signal, processFd_.get(), signal, nullptr, 0);
        ::kill(-pid_, signal);
    }

    const CommandPlan& plan_;
    const ChildProcessSetup& setup_;
    Clock& clock_;
    std::chrono::milliseconds grace_;
    RunEvents events_;
    pid_t pid_ = -1;
    Descriptor processFd_;
    bool exited_ = false;
    bool timedOut_ = false;
    bool terminateSent_ = false;
    bool killSent_ = false;
    bool abandonOutputs_ = false;
    bool groupAwaited_ = false;
    std::atomic<bool> graceElapsed_{false};
    std::jthread graceThread_;
    /// Killed members of the child's group, watched until they have ended.
    std::vector<std::unique_ptr<Descriptor>> members_;
};

} // namespace

ChildProcessEnd runChildProcess(const CommandPlan& plan, const ChildProcessSetup& setup, Clock& clock,
                                std::chrono::milliseconds killGrace, std::stop_token stop) {
    Run run(plan, setup, clock, killGrace);
    return run.execute(std::move(stop));
}

} // namespace qm

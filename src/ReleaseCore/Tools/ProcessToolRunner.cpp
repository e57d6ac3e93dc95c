#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include "Platform/Concurrency/Clock.hpp"
#include "ReleaseCore/Tools/OutputCollector.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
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
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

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

std::int32_t exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return status;
}

class Run final {
public:
    Run(const CommandPlan& plan, const ToolLineHandler& onLine, Clock& clock, std::chrono::milliseconds grace,
        const DiagnosticLog& log)
        : plan_(plan), collector_(onLine), clock_(clock), grace_(grace), log_(log) {}

    ToolOutput execute(const std::map<std::string, std::string>& environment, std::stop_token stop) {
        events_.wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!events_.wake.isOpen())
            throw ToolLaunchError(plan_, systemReason(errno));
        Descriptor outRead, outWrite, errRead, errWrite;
        makePipe(outRead, outWrite, plan_);
        makePipe(errRead, errWrite, plan_);

        std::vector<std::string> envText;
        for (const auto& [name, value] : environment)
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

        SpawnSetup setup;
        if (plan_.workingDirectory)
            ::posix_spawn_file_actions_addchdir_np(&setup.actions, plan_.workingDirectory->c_str());
        ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 1);
        ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), 2);
        ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
        ::posix_spawnattr_setsigmask(&setup.attributes, &none);
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
        ::posix_spawnattr_setflags(&setup.attributes,
                                   POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

        log_.debug("run " + plan_.commandLine());
        const auto start = clock_.now();
        std::stop_callback onCancel(stop, [this] {
            events_.cancelled = true;
            events_.notify();
        });

        const int spawnError =
            ::posix_spawn(&pid_, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
        outWrite.reset();
        errWrite.reset();
        if (spawnError != 0)
            throw ToolLaunchError(plan_, systemReason(spawnError));

        // The child stays unreaped until the end of the run, so its process id (and group id) can't be reused
        // while the loop may still signal them.
        processFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        {
            // Helper threads end (and are joined) before the output is handed back.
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
                pollUntilEnded(outRead, errRead);
            } catch (...) {
                // Never leave a running child behind a failed run.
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
        collector_.flush();

        ToolOutput output;
        output.exitCode = exitCodeOf(status);
        output.stdout = std::move(collector_.bytes(ToolStream::stdout));
        output.stderr = std::move(collector_.bytes(ToolStream::stderr));
        output.timedOut = timedOut_;

        const double seconds = std::chrono::duration<double>(clock_.now() - start).count();
        char elapsed[64];
        std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
        log_.debug(plan_.toolName() + " exited " + std::to_string(output.exitCode) + " after " + elapsed + "s");
        return output;
    }

private:
    void pollUntilEnded(Descriptor& outRead, Descriptor& errRead) {
        if (events_.cancelled)
            terminate();
        std::array<std::uint8_t, 65536> buffer;
        while (outRead.isOpen() || errRead.isOpen() || !exited_) {
            std::vector<pollfd> fds;
            auto watch = [&fds](int fd) { fds.push_back(pollfd{fd, POLLIN, 0}); };
            watch(events_.wake.get());
            if (outRead.isOpen())
                watch(outRead.get());
            if (errRead.isOpen())
                watch(errRead.get());
            if (!exited_ && processFd_.isOpen())
                watch(processFd_.get());
            // Without a process descriptor (old kernels) the end of both outputs stands for the exit.
            if (!processFd_.isOpen() && !outRead.isOpen() && !errRead.isOpen())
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
                } else if (p.fd == processFd_.get()) {
                    siginfo_t info{};
                    // Only looked at, not reaped: the zombie keeps the ids from being reused.
                    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
                    exited_ = true;
                    // A group signal that met a fork in progress can miss the new process: say it again now
                    // that the child is gone.
                    if (killSent_)
                        ::kill(-pid_, SIGKILL);
                    else if (terminateSent_)
                        ::kill(-pid_, SIGTERM);
                } else {
                    Descriptor& pipe = p.fd == outRead.get() ? outRead : errRead;
                    const auto stream = p.fd == outRead.get() ? ToolStream::stdout : ToolStream::stderr;
                    const auto n = ::read(pipe.get(), buffer.data(), buffer.size());
                    if (n > 0)
                        collector_.append(stream, buffer.data(), static_cast<std::size_t>(n));
                    else if (n == 0 || errno != EINTR)
                        pipe.reset();
                }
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
            killSent_ = true;
            signalAll(SIGKILL);
        }
    }

    /// Asks the child and its group to end, once; a child still there after the grace period is killed.
    void terminate() {
        if (terminateSent_)
            return;
        terminateSent_ = true;
        signalAll(SIGTERM);
        graceThread_ = std::jthread([this](std::stop_token done) {
            if (clock_.sleepFor(grace_, done) == SleepEnd::elapsed) {
                events_.killDue = true;
                events_.notify();
            }
        });
    }

    void signalAll(int signal) {
        if (processFd_.isOpen() && !exited_)
            ::syscall(SYS_pidfd_send_signal, processFd_.get(), signal, nullptr, 0);
        ::kill(-pid_, signal);
    }

    const CommandPlan& plan_;
    OutputCollector collector_;
    Clock& clock_;
    std::chrono::milliseconds grace_;
    const DiagnosticLog& log_;
    RunEvents events_;
    pid_t pid_ = -1;
    Descriptor processFd_;
    bool exited_ = false;
    bool timedOut_ = false;
    bool terminateSent_ = false;
    bool killSent_ = false;
    std::jthread graceThread_;
};

} // namespace

ProcessToolRunner::ProcessToolRunner(const std::map<std::string, std::string>& environment, Clock& clock,
                                     std::chrono::milliseconds killGrace, DiagnosticLog log)
    : clock_(clock), killGrace_(killGrace), log_(std::move(log)), baseEnvironment_(filteredEnvironment(environment)) {}

ProcessToolRunner::ProcessToolRunner(const std::map<std::string, std::string>& environment)
    : ownedClock_(std::make_unique<SystemClock>()), clock_(*ownedClock_), killGrace_(defaultKillGrace), log_("tools"),
      baseEnvironment_(filteredEnvironment(environment)) {}

ProcessToolRunner::~ProcessToolRunner() = default;

ToolOutput ProcessToolRunner::run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) {
    Run run(plan, onLine, clock_, killGrace_, log_);
    return run.execute(childEnvironment(baseEnvironment_, plan.environment), std::move(stop));
}

std::map<std::string, std::string> ProcessToolRunner::processEnvironment() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

std::map<std::string, std::string>
ProcessToolRunner::filteredEnvironment(const std::map<std::string, std::string>& environment) {
    static constexpr std::array<std::string_view, 4> droppedPrefixes{"DYLD_", "__XPC_", "__XCODE", "XCTest"};
    static constexpr std::array<std::string_view, 2> droppedNames{"OS_ACTIVITY_DT_MODE", "NSUnbufferedIO"};
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : environment) {
        bool dropped = false;
        for (auto prefix : droppedPrefixes)
            dropped = dropped || std::string_view(name).starts_with(prefix);
        for (auto exact : droppedNames)
            dropped = dropped || name == exact;
        if (!dropped)
            out.emplace(name, value);
    }
    return out;
}

std::map<std::string, std::string>
ProcessToolRunner::childEnvironment(const std::map<std::string, std::string>& base,
                                    const std::map<std::string, std::string>& changes) {
    auto out = base;
    for (const auto& [name, value] : changes) {
        if (value.empty())
            out.erase(name);
        else
            out[name] = value;
    }
    return out;
}

} // namespace qm

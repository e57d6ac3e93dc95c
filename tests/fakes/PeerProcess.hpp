#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qm::fakes {

/// How a peer's standard streams are joined to the test.
enum class PeerStreams {
    output,       ///< standard output and error on one pipe the test reads; no input
    conversation, ///< standard input and output are pipes the test holds; errors go to the test's own log
};

/// A real peer program (an S3 server, a web server, an FTP or TLS server) started by a test and stopped with it:
/// it is sent SIGTERM, then SIGKILL, by its own id. It also ends when the test's process does, even by a crash: a
/// peer left behind would keep its port, and one holding the test's error stream would keep ctest waiting for it.
/// Start peers on the thread that outlives them (the test's own), since the kernel ends a peer with the thread that
/// started it.
class PeerProcess final {
public:
    explicit PeerProcess(const std::vector<std::string>& arguments, PeerStreams streams = PeerStreams::output) {
        if (arguments.empty())
            throw std::runtime_error("no program to start");
        int out[2], in[2] = {-1, -1}, failure[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if ((streams == PeerStreams::conversation && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(failure, O_CLOEXEC) != 0) {
            closeAll({out[0], out[1], in[0], in[1]});
            throw std::runtime_error("pipe failed");
        }
        // Everything the child touches is made before the fork: after it, only calls safe in a forked child.
        std::vector<std::string> copy = arguments;
        std::vector<char*> argv;
        for (auto& argument : copy)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int devNull = streams == PeerStreams::output ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
        const pid_t parent = ::getpid();

        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            const bool joined = streams == PeerStreams::output
                                    ? ::dup2(devNull, 0) >= 0 && ::dup2(out[1], 1) >= 0 && ::dup2(out[1], 2) >= 0
                                    : ::dup2(in[0], 0) >= 0 && ::dup2(out[1], 1) >= 0;
            if (joined)
                ::execve(argv[0], argv.data(), environ);
            const int error = errno;
            [[maybe_unused]] const auto told = ::write(failure[1], &error, sizeof error);
            ::_exit(127);
        }
        const int forkError = errno;
        closeAll({out[1], in[0], failure[1], devNull});
        output_ = out[0];
        input_ = in[1];
        if (pid_ < 0) {
            closeAll({failure[0]});
            stop();
            throw std::runtime_error("couldn't start " + arguments.front() + ": " + std::strerror(forkError));
        }
        // The pipe closes at the exec; a child that couldn't exec writes why first.
        int error = 0;
        ssize_t n;
        while ((n = ::read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        ::close(failure[0]);
        if (n == static_cast<ssize_t>(sizeof error)) {
            stop();
            throw std::runtime_error("couldn't start " + arguments.front() + ": " + std::strerror(error));
        }
    }
    ~PeerProcess() { stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    /// Reads output until a line contains `marker` and returns that line; none when the program ends first
    /// or nothing comes within the time allowed for a start-up.
    std::optional<std::string> waitForLine(const std::string& marker,
                                           std::chrono::milliseconds allowed = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + allowed;
        for (;;) {
            if (auto line = bufferedLine()) {
                if (line->find(marker) != std::string::npos)
                    return line;
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{output_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            if (!readChunk())
                return std::nullopt;
        }
    }

    /// The next line the peer printed, without its line feed; none at the end of its output.
    std::optional<std::string> readLine() {
        for (;;) {
            if (auto line = bufferedLine())
                return line;
            if (!readChunk()) {
                if (buffer_.empty())
                    return std::nullopt;
                std::string rest = std::move(buffer_);
                buffer_.clear();
                return rest;
            }
        }
    }

    /// Writes a line to the peer's standard input (a conversation's only).
    void writeLine(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto n = ::write(input_, text.data(), text.size());
    }

    /// False once the program has ended (it is then reaped).
    bool running() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

    /// Everything read so far, for failure messages.
    const std::string& seen() const { return seen_; }
    pid_t pid() const { return pid_; }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100; ++i) {
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                ::usleep(20000);
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                pid_ = -1;
            }
        }
        closeAll({input_, output_});
        input_ = output_ = -1;
    }

private:
    static void closeAll(std::initializer_list<int> fds) {
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }

    std::optional<std::string> bufferedLine() {
        const auto end = buffer_.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        seen_ += line + "\n";
        return line;
    }

    /// False at the end of the output.
    bool readChunk() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(output_, chunk, sizeof chunk)) < 0 && errno == EINTR) {
        }
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::string seen_;
};

/// The port out of a line such as "listening on 127.0.0.1:38029".
inline int portAfterLastColon(const std::string& line) {
    const auto colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

} // namespace qm::fakes

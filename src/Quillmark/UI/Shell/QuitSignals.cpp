#include "Quillmark/UI/Shell/QuitSignals.hpp"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace qm {

namespace {

constexpr std::array<int, 2> caughtSignals{SIGINT, SIGTERM};

// The pipe's end the handler writes to: a handler can reach nothing but a plain variable. -1 while no
// QuitSignals is installed.
volatile std::sig_atomic_t quitSignalPipe = -1;

extern "C" void writeQuitSignal(int) {
    const int saved = errno;
    const int pipe = quitSignalPipe;
    if (pipe >= 0) {
        const char byte = 1;
        // A full pipe already holds a signal the main thread hasn't read: nothing is lost.
        [[maybe_unused]] const auto written = ::write(pipe, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}

QuitSignals::~QuitSignals() {
    if (installed_) {
        for (std::size_t i = 0; i < caughtSignals.size(); ++i)
            if (caught_[i])
                ::sigaction(caughtSignals[i], &earlier_[i], nullptr);
        quitSignalPipe = -1;
    }
    if (readEnd_ >= 0)
        ::close(readEnd_);
    if (writeEnd_ >= 0)
        ::close(writeEnd_);
}

bool QuitSignals::install() {
    if (installed_ || quitSignalPipe >= 0)
        return false;
    int ends[2];
    // Close-on-exec, so the tools Quillmark runs don't hold the pipe; non-blocking, so the handler never waits.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    quitSignalPipe = writeEnd_;

    struct sigaction action {};
    action.sa_handler = writeQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < caughtSignals.size(); ++i) {
        // A signal ignored when the program started stays ignored, as the one who started it asked (a shell script's
        // background job ignores Ctrl+C).
        bool failed = ::sigaction(caughtSignals[i], nullptr, &earlier_[i]) != 0;
        if (!failed && (earlier_[i].sa_flags & SA_SIGINFO) == 0 && earlier_[i].sa_handler == SIG_IGN)
            continue;
        failed = failed || ::sigaction(caughtSignals[i], &action, nullptr) != 0;
        if (failed) {
            for (std::size_t j = 0; j < i; ++j)
                if (caught_[j])
                    ::sigaction(caughtSignals[j], &earlier_[j], nullptr);
            caught_ = {};
            quitSignalPipe = -1;
            return false;
        }
        caught_[i] = true;
    }
    installed_ = true;
    return true;
}

void QuitSignals::drain() {
    char bytes[64];
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    if (onSignal)
        onSignal();
}

} // namespace qm

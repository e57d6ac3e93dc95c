#pragma once

#include <QObject>

#include <signal.h>

#include <array>
#include <functional>

class QSocketNotifier;

namespace qm {

/// Turns Ctrl+C in the terminal (SIGINT) and the system's SIGTERM into a call on the main thread, so they end the
/// app through its quit path (the window's frame saved, the model shut down, the single-instance socket removed)
/// rather than killing it where it stands. The handler only writes a byte to a pipe, which a socket notifier reads.
/// One at a time: a second one refuses to install. Main thread only.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    /// Puts the signals' earlier handling back.
    ~QuitSignals() override;

    /// Catches SIGINT and SIGTERM from now on, except one the program was started ignoring; false (nothing
    /// changed) when it can't.
    bool install();
    /// Called on the main thread once per burst of signals.
    std::function<void()> onSignal;

private:
    void drain();

    std::array<struct sigaction, 2> earlier_{};
    std::array<bool, 2> caught_{};
    int readEnd_ = -1;
    int writeEnd_ = -1;
    bool installed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qm

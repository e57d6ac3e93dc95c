#include "Quillmark/UI/Desktop/Scheduler.hpp"

#include <QTimer>

namespace qm {

void QtScheduler::schedule(std::chrono::milliseconds delay, QObject& owner, std::function<void()> work) {
    // The timer's context is the owner: Qt drops the work when the owner goes first.
    QTimer::singleShot(delay, &owner, std::move(work));
}

} // namespace qm

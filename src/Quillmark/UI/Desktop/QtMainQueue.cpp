/*
 * Delivers work as queued calls on a receiver object living in the application's thread; one mutex
 * orders posting against destruction.
 */
#include "Quillmark/UI/Desktop/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace qm {

namespace {

/// Guards the receiver against a post racing the queue's destruction.
std::mutex& receiverMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

QtMainQueue::QtMainQueue() : receiver_(new QObject) {
    receiver_->moveToThread(QCoreApplication::instance() != nullptr ? QCoreApplication::instance()->thread()
                                                                    : receiver_->thread());
}

QtMainQueue::~QtMainQueue() {
    std::lock_guard lock(receiverMutex());
    // Calls still queued for the receiver are discarded with it.
    delete receiver_;
    receiver_ = nullptr;
}

void QtMainQueue::post(std::function<void()> work) {
    std::lock_guard lock(receiverMutex());
    if (receiver_ == nullptr)
        return;
    // Queued even from the main thread: work run directly here could post again and deadlock on
    // the held mutex.
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

} // namespace qm

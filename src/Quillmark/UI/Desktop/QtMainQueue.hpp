#pragma once

#include "Platform/Concurrency/MainQueue.hpp"

#include <QObject>
#include <QPointer>

namespace qm {

/// The app's main queue: work posted from any thread runs in Qt's event loop on the main thread, in posting
/// order. Work posted after the queue's receiver is gone (the application is shutting down) is dropped.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> work) override;

private:
    QObject* receiver_;
};

} // namespace qm

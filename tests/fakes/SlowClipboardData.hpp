#pragma once

#include <QEventLoop>
#include <QMimeData>
#include <QTimer>

#include <functional>
#include <utility>

namespace qm::fakes {

/// Clipboard data offered by another program that answers slowly. Qt's X11 clipboard may wait for such an answer
/// in a nested event loop; the first read of this data does so, and runs `meanwhile` (what the user does during
/// the wait) inside that loop before the data arrives. With `tooLate`, the program answers after Qt stopped
/// waiting: the formats are offered, and every read gives nothing.
class SlowClipboardData final : public QMimeData {
public:
    mutable std::function<void()> meanwhile;
    bool tooLate = false;

protected:
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
        if (auto during = std::exchange(meanwhile, nullptr)) {
            QEventLoop wait;
            QTimer::singleShot(0, &wait, [&] {
                during();
                // The answer comes after whatever that posted, as the loop goes on until it does.
                QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
            });
            wait.exec();
        }
        if (tooLate)
            return QVariant();
        return QMimeData::retrieveData(type, meta);
    }
};

} // namespace qm::fakes

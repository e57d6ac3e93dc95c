/*
 * Hosts a TourScene in a widget and keeps it moving. The timer only asks for repaints; which
 * moment is shown is worked out in loopTime from the clock and startedAt_, so late or skipped
 * ticks drop frames without slowing the loop. showEvent and hideEvent start and stop the timer,
 * and tick holds back repaints nobody would see.
 */
#include "Quillmark/UI/Tour/WelcomeTourArtwork.hpp"

#include "Quillmark/UI/Tour/ReducedMotion.hpp"
#include "Quillmark/UI/Tour/TourStyleFactory.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <mutex>

namespace qm {

namespace {

/// Reads the whole illustration as one described image.
QAccessibleInterface* artworkAccessible(const QString& className, QObject* object) {
    // The name must match the class name with its namespace, or the view loses its image role. For
    // other classes the null result lets Qt go on looking.
    if (className == QLatin1String("qm::WelcomeTourArtwork") && object != nullptr && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

WelcomeTourArtwork::WelcomeTourArtwork(const QString& label, QSizeF design, std::unique_ptr<TourScene> scene,
                                       TourMotion motion, QWidget* parent)
    : QWidget(parent), design_(design), scene_(std::move(scene)), motion_(std::move(motion)) {
    static std::once_flag accessibleFactory;
    // The factory list belongs to the whole process, so the factory is added once, not once per
    // view.
    std::call_once(accessibleFactory, [] { QAccessible::installFactory(artworkAccessible); });
    static const SystemClock systemClock;
    // With both defaults filled in here, the other methods use the clock and the function without
    // checking them.
    if (motion_.clock == nullptr)
        motion_.clock = &systemClock;
    if (!motion_.reducesMotion)
        motion_.reducesMotion = desktopReducesMotion;
    startedAt_ = motion_.clock->now();
    setAccessibleName(label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(int(std::ceil(design_.width())));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    timer_.setTimerType(Qt::PreciseTimer);
    // Integer division makes this 16 ms.
    timer_.setInterval(std::chrono::milliseconds(1000 / 60));
    connect(&timer_, &QTimer::timeout, this, &WelcomeTourArtwork::tick);
}

double WelcomeTourArtwork::loopTime() const {
    const bool reduce = motion_.reducesMotion();
    const double elapsed = std::chrono::duration<double>(motion_.clock->now() - startedAt_).count();
    return artworkLoopTime(*scene_, elapsed, reduce);
}

QSize WelcomeTourArtwork::sizeHint() const {
    return design_.toSize();
}

QSize WelcomeTourArtwork::minimumSizeHint() const {
    // Lets a layout shrink the view below its size hint.
    return {0, 0};
}

int WelcomeTourArtwork::heightForWidth(int width) const {
    if (design_.width() <= 0)
        return 0;
    // A layout may ask for a width the view never takes: it is never wider than its design.
    const double shown = std::min<double>(width, maximumWidth());
    // A 600 by 220 design is 110 high at width 300, and stays 220 high at width 900, since the
    // width is first limited to 600.
    return int(std::lround(shown * design_.height() / design_.width()));
}

void WelcomeTourArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TourStyle style = tourStyleFor(*this);
    drawTourFrame(painter, *scene_, style, design_, width(), loopTime());
}

void WelcomeTourArtwork::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the Dock keeps the loop running; only entering the page restarts it.
    if (event->spontaneous())
        return;
    timer_.stop();
    // The still picture needs no timer and ignores startedAt_, so ordinary paint events are
    // enough.
    if (motion_.reducesMotion())
        return;
    startedAt_ = motion_.clock->now();
    timer_.start();
}

void WelcomeTourArtwork::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        timer_.stop();
}

void WelcomeTourArtwork::tick() {
    // No redraws while the window is covered, minimised or this view is hidden; the loop time keeps running.
    const QWidget* top = window();
    const QWindow* handle = top != nullptr ? top->windowHandle() : nullptr;
    // The order matters: top is used only after handle is known to be set, which implies that top
    // is not null.
    if (!isVisible() || handle == nullptr || !handle->isExposed() || top->isMinimized())
        return;
    update();
}

} // namespace qm

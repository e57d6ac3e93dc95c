#pragma once

#include "Quillmark/UI/Tour/TourScene.hpp"

#include "Platform/Concurrency/Clock.hpp"

#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qm {

/// What drives a tour illustration: the clock its loop runs on, and the desktop's wish for reduced motion, read at
/// every use (a frame drawn while it is on shows the still picture).
struct TourMotion {
    /// Lives for the whole run; none: the system clock.
    const Clock* clock = nullptr;
    /// None: the desktop's setting.
    std::function<bool()> reducesMotion;
};

/// The view of one tour illustration. It takes its design size (shrinking with the page, never wider than the
/// design, always at the design's aspect ratio), redraws at 60 frames a second while it is on screen, restarts its
/// loop each time it is shown, and shows the scene's still picture when motion is to be reduced. Everything is
/// drawn in design units and scaled uniformly to the view's width.
class WelcomeTourArtwork final : public QWidget {
    Q_OBJECT
public:
    WelcomeTourArtwork(const QString& label, QSizeF design, std::unique_ptr<TourScene> scene, TourMotion motion,
                       QWidget* parent = nullptr);

    const TourScene& scene() const { return *scene_; }
    QSizeF design() const { return design_; }
    /// Whether the redraw timer runs.
    bool isAnimating() const { return timer_.isActive(); }
    /// The loop time the next frame shows.
    double loopTime() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    QSizeF design_;
    std::unique_ptr<TourScene> scene_;
    TourMotion motion_;
    QTimer timer_;
    Clock::TimePoint startedAt_;
};

} // namespace qm

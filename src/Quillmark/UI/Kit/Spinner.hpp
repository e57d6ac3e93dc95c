#pragma once

#include <QWidget>

class QTimer;

namespace qm::kit {

/// A small indeterminate spinner: twelve strokes fading around a circle, turning while it is shown.
class Spinner final : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(double side, QWidget* parent = nullptr);
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

} // namespace qm::kit

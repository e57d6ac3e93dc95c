#pragma once

#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include <QString>
#include <QWidget>

namespace qm::kit {

class AppIconView;

/// "<n> percent" for a share of 0 to 1: n is the share times 100 rounded to the nearest whole number, halves away
/// from zero (0.125 reads "13 percent").
QString percentText(double fraction);
/// The arc the ring draws, in degrees: the whole circle when complete or past 1, else the share (at least 0.02, so
/// a job that has just started shows a short arc).
double ringSweep(double fraction, bool complete);

/// The ring on the progress screen that fills as a release advances, with the app's icon in its middle. Orange
/// while the release waits for the user, green once complete, the accent colour while it works. Its accessible
/// value and description are "<n> percent". It takes no Tab stop, but a screen may rest the keyboard on it while
/// nothing can be pressed (`setFocusRest`): it then draws the kit's focus ring round itself.
class ProgressRingView final : public QWidget, public AccessibleView {
    Q_OBJECT

public:
    explicit ProgressRingView(double side, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    bool isComplete() const { return complete_; }
    void setComplete(bool complete);
    bool isProblem() const { return problem_; }
    void setProblem(bool problem);
    AppIconView& icon() const { return *icon_; }
    /// What assistive technology reads as the ring's value.
    QString accessibleValue() const { return percentText(fraction_); }

    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    std::optional<QString> accessibleValueText() const override { return accessibleValue(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double side_;
    double fraction_ = 0;
    bool complete_ = false;
    bool problem_ = false;
    AppIconView* icon_;
};

} // namespace qm::kit

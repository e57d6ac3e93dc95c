#pragma once

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "ReleaseCore/Records/JobProgress.hpp"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace qm::kit {

/// How a step pill looks in one state.
struct PillLook {
    std::optional<std::string> symbol; ///< none: the spinner
    std::optional<Shade> symbolColour;
    bool secondaryTitle = false; ///< the title in the secondary colour (else the label colour)
    Weight titleWeight = Weight::medium;
    std::string accessibleValue;
    Shade background;
    bool operator==(const PillLook&) const = default;
};

/// The look of a step: "stopped" counts only for the current step.
PillLook pillLook(JobProgress::StepState state, bool stopped);

/// One of the progress screen's steps ("Build", "Notarize with Apple", "Sign and package") as a capsule with its
/// state: done, running (a spinner), waiting, or stopped. Its accessible value says which.
class StepPillView final : public QWidget, public AccessibleView {
    Q_OBJECT

public:
    explicit StepPillView(const QString& title, QWidget* parent = nullptr);

    void setState(JobProgress::StepState state, bool stopped);

    const PillLook& look() const { return look_; }
    QString accessibleValue() const { return QString::fromStdString(look_.accessibleValue); }
    /// Whether the spinner turns (the running step).
    bool isSpinning() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    std::optional<QString> accessibleValueText() const override { return accessibleValue(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* iconHolder_;
    QLabel* title_;
    PillLook look_;
    bool hasState_ = false;
};

} // namespace qm::kit

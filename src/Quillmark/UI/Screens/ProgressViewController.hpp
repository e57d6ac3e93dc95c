#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

namespace kit {
class DetailsTextView;
class ProblemCardView;
class ProgressRingView;
class StepPillView;
} // namespace kit

/// What a project shows while one of its releases runs: the ring, the headline, the three steps, the problem card
/// when the release needs the user, the buttons of the moment, the stages and the log on demand, and "Cancel
/// Release" or "Discard Release". It follows the job in the model and never changes it itself.
class ProgressViewController final : public QWidget {
public:
    ProgressViewController(const ScreenContext& context, const Uuid& projectID, const Uuid& jobID,
                           QWidget* parent = nullptr);
    ~ProgressViewController() override;

    const Uuid& jobID() const { return jobID_; }
    bool detailsOpen() const { return detailsOpen_; }
    /// How many times the problem card and the actions row were built.
    int problemBuilds() const { return problemBuilds_; }
    int actionBuilds() const { return actionBuilds_; }

    void render();
    void toggleDetails();
    void checkNow();
    void resumeWaiting();
    void uploadFiles();
    void cancelRelease();

private:
    std::optional<ReleaseJob> job() const;
    void renderDetails(const ReleaseJob& job, Timestamp clock);

    ScreenContext context_;
    Uuid projectID_;
    Uuid jobID_;
    kit::ProgressRingView* ring_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitle_ = nullptr;
    std::array<kit::StepPillView*, 3> pills_{};
    QWidget* problemHolder_ = nullptr;
    QVBoxLayout* problemLayout_ = nullptr;
    QPointer<kit::ProblemCardView> card_;
    QWidget* actions_ = nullptr;
    QHBoxLayout* actionsLayout_ = nullptr;
    QWidget* detailsHolder_ = nullptr;
    QVBoxLayout* detailsLayout_ = nullptr;
    QVBoxLayout* stageList_ = nullptr;
    kit::DetailsTextView* detailsLog_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool detailsOpen_ = false;
    std::optional<std::string> renderedProblem_;
    std::optional<std::string> renderedActions_;
    int problemBuilds_ = 0;
    int actionBuilds_ = 0;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm

#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"
#include "Quillmark/ReleaseScreens/Tone.hpp"
#include "ReleaseCore/Records/JobProgress.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the progress screen shows of one release job, computed from the job, the app's name and the model's clock.
namespace qm::screens {

/// The buttons of the progress screen's actions row.
enum class ProgressAction {
    checkNow,        ///< "Check with Apple Now"
    continueWaiting, ///< "Continue Waiting"
    uploadFiles,     ///< "Upload Files"
    detailsToggle,   ///< "Show Log" / "Hide Log"
};

struct ProgressPill {
    JobProgress::StepState state = JobProgress::StepState::pending;
    bool stopped = false; ///< counts only with current: the red cross

    bool operator==(const ProgressPill&) const = default;
};

struct ProgressHeadline {
    std::string title;
    std::string subtitle;

    bool operator==(const ProgressHeadline&) const = default;
};

/// Everything one render of the progress screen sets, but the details panel.
struct ProgressScreenState {
    double fraction = 0;
    bool complete = false;
    bool problemRing = false;
    std::string ringValue; ///< "{n} percent"
    std::string title;
    std::string subtitle;
    bool subtitleHidden = false;
    std::array<ProgressPill, 3> pills{};
    std::optional<Problem> problem; ///< the problem card's problem, when the job waits on the user
    /// The problem card is rebuilt only when this changes: the problem's title and the stage, or empty.
    std::string problemKey;
    /// The actions row is rebuilt only when this changes: the stage, the problem and the details flags.
    std::string actionsKey;
    std::vector<ProgressAction> actions;
    std::string detailsToggleTitle;
    bool cancelHidden = false;
    std::string cancelTitle;

    static ProgressScreenState make(const ReleaseJob& job, const std::string& appName, Timestamp clock,
                                    bool detailsOpen);
};

/// The headline and the line under it, by stage; a retrying job waits to reach Apple whatever its stage.
ProgressHeadline progressHeadline(const ReleaseJob& job, const std::string& appName, Timestamp clock);

/// "Discard Release" from the hand-over to Apple on (its confirmation tells where Apple stands), else "Cancel".
bool discardsRelease(JobStage stage);

/// One row of the details panel's stage list.
struct StageRow {
    JobStage stage{};
    std::string symbol; ///< "checkmark.circle.fill", "circle.dotted.circle" or "circle"
    Tone symbolTone = Tone::tertiary;
    std::string title; ///< the step code, two spaces and the stage's title
    Tone titleTone = Tone::secondary;
    std::string time; ///< empty until the stage starts

    bool operator==(const StageRow&) const = default;
};

/// Every stage in order, finished, current or waiting, with its time.
std::vector<StageRow> stageRows(const ReleaseJob& job, Timestamp clock);
/// Seconds as "59s" or "62m 5s", rounded half away from zero; below zero counts as 0.
std::string stageDurationText(double seconds);
/// The job's stored log, then the lines streamed since its last stored one, each "{short time}  {message}", with
/// Apple's last answer while waiting and the simulation line first. `now` dates an answer without a poll date.
std::string progressDetailsText(const ReleaseJob& job, const std::vector<JobLogEntry>& liveLog, Timestamp now,
                                const DateContext& context = {});

/// The confirmation of "Cancel Release" and "Discard Release": destructive choice first.
struct Confirmation {
    std::string message;
    std::string informative;
    std::string confirm;
    std::string keep;

    bool operator==(const Confirmation&) const = default;
};
/// Once Apple has answered, nothing waits for it; a job stopped until the user acts is kept with "Cancel", as it
/// isn't going.
Confirmation cancelConfirmation(const ReleaseJob& job);

} // namespace qm::screens

#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qm {

/// Where a release job stands. Declaration order is the order of allJobStages.
enum class JobStage {
    preparing,
    updatingProject,
    archiving,
    buildFailed,
    exporting,
    verifyingApp,
    packaging,
    submitting,
    waitingForApple,
    stoppedWaiting,
    notarizationRejected,
    stapling,
    sparkleSigning,
    writingAppcast,
    stagingFiles,
    completed,
    failed,
    discarded,
};

/// The three steps the progress screen draws as pills; stored as the integers 0, 1, 2.
enum class UserStep { build = 0, notarize = 1, signAndPackage = 2 };

inline constexpr std::array<JobStage, 18> allJobStages{
    JobStage::preparing,
    JobStage::updatingProject,
    JobStage::archiving,
    JobStage::buildFailed,
    JobStage::exporting,
    JobStage::verifyingApp,
    JobStage::packaging,
    JobStage::submitting,
    JobStage::waitingForApple,
    JobStage::stoppedWaiting,
    JobStage::notarizationRejected,
    JobStage::stapling,
    JobStage::sparkleSigning,
    JobStage::writingAppcast,
    JobStage::stagingFiles,
    JobStage::completed,
    JobStage::failed,
    JobStage::discarded,
};

/// The stages of the normal path (none of them resting), in declaration order.
inline constexpr std::array<JobStage, 12> workStages{
    JobStage::preparing,    JobStage::updatingProject, JobStage::archiving,      JobStage::exporting,
    JobStage::verifyingApp, JobStage::packaging,       JobStage::submitting,     JobStage::waitingForApple,
    JobStage::stapling,     JobStage::sparkleSigning,  JobStage::writingAppcast, JobStage::stagingFiles,
};

inline constexpr std::array<UserStep, 3> allUserSteps{UserStep::build, UserStep::notarize, UserStep::signAndPackage};

/// The title the user reads for a stage.
std::string_view plainName(JobStage stage);
/// The short step code ("P1" … "P11"); resting stages have none.
std::optional<std::string_view> pipelineLabel(JobStage stage);
/// completed and discarded only; a failed job is still active.
bool isTerminal(JobStage stage);
/// Resting, i.e. off the normal path (workStages): the job does not move by itself (it waits for the user or has
/// ended).
bool isHalted(JobStage stage);
/// The package has already gone to the notary service (waitingForApple through failed).
bool isAfterSubmission(JobStage stage);
UserStep userStep(JobStage stage);

std::string_view title(UserStep step);
/// The step with this integer raw value, or none.
std::optional<UserStep> userStepFromRawValue(std::int64_t raw);

/// A condition laid over the stage a job stands at. Each case begins with a problem.
struct JobOverlay {
    /// The job stopped and waits for the user.
    struct NeedsUserAction {
        Problem problem;
        bool operator==(const NeedsUserAction&) const = default;
    };
    /// A passing failure; the engine runs the same stage again at nextAttempt.
    struct Retrying {
        Problem problem;
        std::int64_t attempt = 0; ///< numbers the retries from 1
        Timestamp nextAttempt{};
        bool operator==(const Retrying&) const = default;
    };
    /// The passing failure outlasted the attempt limit; the job waits for the user.
    struct RecoverableFailed {
        Problem problem;
        bool operator==(const RecoverableFailed&) const = default;
    };

    std::variant<NeedsUserAction, Retrying, RecoverableFailed> value;

    static JobOverlay needsUserAction(Problem problem) { return {NeedsUserAction{std::move(problem)}}; }
    static JobOverlay retrying(Problem problem, std::int64_t attempt, Timestamp nextAttempt) {
        return {Retrying{std::move(problem), attempt, nextAttempt}};
    }
    static JobOverlay recoverableFailed(Problem problem) { return {RecoverableFailed{std::move(problem)}}; }

    /// The problem of whichever case the overlay holds.
    const Problem& problem() const;
    bool isRetrying() const { return std::holds_alternative<Retrying>(value); }

    bool operator==(const JobOverlay&) const = default;
};

/// One line of a job's own log; the message has already passed the redactor.
struct JobLogEntry {
    Timestamp date{};
    std::string message;
    std::optional<JobStage> stage; ///< none for a line tied to no stage

    bool operator==(const JobLogEntry&) const = default;
};

namespace json {

template <> struct EnumTraits<JobStage> {
    using S = JobStage;
    static constexpr std::array<std::pair<S, std::string_view>, 18> cases{{
        {S::preparing, "preparing"},
        {S::updatingProject, "updatingProject"},
        {S::archiving, "archiving"},
        {S::buildFailed, "buildFailed"},
        {S::exporting, "exporting"},
        {S::verifyingApp, "verifyingApp"},
        {S::packaging, "packaging"},
        {S::submitting, "submitting"},
        {S::waitingForApple, "waitingForApple"},
        {S::stoppedWaiting, "stoppedWaiting"},
        {S::notarizationRejected, "notarizationRejected"},
        {S::stapling, "stapling"},
        {S::sparkleSigning, "sparkleSigning"},
        {S::writingAppcast, "writingAppcast"},
        {S::stagingFiles, "stagingFiles"},
        {S::completed, "completed"},
        {S::failed, "failed"},
        {S::discarded, "discarded"},
    }};
};

/// A user step is its integer raw value.
template <> struct Codec<UserStep> {
    static Json encode(UserStep step) { return static_cast<std::int64_t>(step); }
    static UserStep decode(const Json& json);
};

/// {"needsUserAction": {"_0": problem}}, {"retrying": {"_0": …, "attempt": n, "nextAttempt": date}}, …
template <> struct Codec<JobOverlay> {
    static Json encode(const JobOverlay& overlay);
    static JobOverlay decode(const Json& json);
};

template <> struct Codec<JobLogEntry> {
    static Json encode(const JobLogEntry& entry);
    static JobLogEntry decode(const Json& json);
};

} // namespace json
} // namespace qm

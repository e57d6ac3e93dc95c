/*
 * Holds what the stage bodies share: default services, the archive's path, the notary profile, the
 * meaning of notary errors, and the check that a job and this run agree on simulation. Stages call
 * that check first, before touching any artifact. Problems leave as StageFailure exceptions, whose
 * kind says whether the user must act, the failure is final, or it may pass by itself.
 */
#include "ReleasePipeline/LiveStageServices.hpp"

#include "Notarization/NotaryError.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleasePipeline/InspectorProjectReading.hpp"
#include "ReleasePipeline/Problems.hpp"

#include <ctime>
#include <utility>

namespace qm {

// The project reader needs a runner, so without one it stays null, a case sandboxAdvice tests for.
// The version writer has no such need and is always filled in.
LiveStageServices::LiveStageServices(PipelineConfiguration configuration)
    : configuration_(std::move(configuration)), log_("pipeline") {
    // The app leaves these to the stages; tests give their own.
    if (!configuration_.projects && configuration_.runner)
        configuration_.projects =
            std::make_shared<InspectorProjectReading>(configuration_.runner, configuration_.tools);
    if (!configuration_.versions)
        configuration_.versions = std::make_shared<ProjectVersionWriting>();
}

std::filesystem::path LiveStageServices::archiveURL(const StageContext& context) const {
    // The job's creation day, so a resumed or repeated archive stage writes to the same place.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(context.job.createdAt);
    std::tm local{};
    localtime_r(&seconds, &local);
    // A day such as "2025-01-31" takes 10 characters and a terminator, so 16 bytes are enough for
    // four-digit years.
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return configuration_.archivesRoot / day /
           (ReleaseNaming::releaseFolderName(context.project.name, context.job.version, context.job.build) +
            ".xcarchive");
}

std::string LiveStageServices::requireNotaryProfile(const StageContext& context) const {
    if (auto profile = configuration_.notaryProfile(context.project))
        return *profile;
    throw StageFailure(StageFailure::Kind::needsUserAction, Problems::notaryNotSetUp());
}

// Takes an exception_ptr so a caller's catch (...) can hand over whatever it caught; rethrowing it
// here recovers the type. Bad credentials need the user, other notary errors are fatal, and the
// rest end as transient.
StageFailure LiveStageServices::notaryFailure(std::exception_ptr error) {
    Problem problem;
    problem.severity = Problem::Severity::error;
    try {
        std::rethrow_exception(error);
    } catch (const NotaryError& notary) {
        problem.details = notary.what();
        switch (notary.kind()) {
        case NotaryError::Kind::credentials:
            problem.kind = Problem::Kind::notaryKey;
            problem.title = "Apple didn't accept your notarization key";
            problem.message = "Add the App Store Connect key again in Settings, then try again.";
            problem.mainAction = Problem::Action::changeNotaryKey;
            return StageFailure(StageFailure::Kind::needsUserAction, problem);
        case NotaryError::Kind::other:
            problem.kind = Problem::Kind::generic;
            problem.title = "Apple's notary service returned an error";
            problem.message = "Nothing was published. Try again, or discard this release.";
            problem.mainAction = Problem::Action::tryAgain;
            return StageFailure(StageFailure::Kind::fatal, problem);
        case NotaryError::Kind::transient:
            // Leaves the switch with the details already set and goes on to the network problem
            // below.
            break;
        }
    } catch (const std::exception& other) {
        // An error of another type also counts as transient: a std::runtime_error("timed out")
        // becomes the network problem with "timed out" as its details.
        problem.details = other.what();
    } catch (...) {
    }
    problem.kind = Problem::Kind::network;
    // Replaces the error severity set at the top, since this outcome asks nothing of the user.
    problem.severity = Problem::Severity::warning;
    problem.title = "Quillmark can't reach Apple right now";
    problem.message = "It'll keep trying on its own. Nothing needs you yet.";
    problem.secondaryAction = Problem::Action::cancelRelease;
    return StageFailure(StageFailure::Kind::transient, problem);
}

// Compares the job's recorded flag with the current setting. A job started simulated while
// simulation is now off gets the first text; the reverse gets the second. Both need the user and
// offer to discard.
void LiveStageServices::requireSameFlavour(const StageContext& context) const {
    if (context.job.simulated == configuration_.simulateApple)
        return;
    Problem problem;
    problem.kind = Problem::Kind::environment;
    if (context.job.simulated) {
        problem.title = "This release was started with simulated Apple services";
        problem.message = "Nothing of it went to Apple, so it can't go on with the real notary service. Turn "
                          "simulation back on to finish it, or discard it and release again.";
    } else {
        problem.title = "This release was started with Apple's real services";
        problem.message = "It can't go on with simulated Apple services. Turn simulation off to finish it, or "
                          "discard it and release again.";
    }
    problem.mainAction = Problem::Action::discard;
    throw StageFailure(StageFailure::Kind::needsUserAction, std::move(problem));
}

} // namespace qm

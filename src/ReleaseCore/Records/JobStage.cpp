/*
 * Answers questions about a job stage, such as its texts, whether it is halted and which user step
 * it belongs to, and converts user steps, overlays and log entries to and from JSON. Some answers
 * come from a switch over the stages, others from workStages or the stage's position in the enum,
 * so adding or moving a stage can change results without an edit here. In decoding, an unknown
 * step number or overlay name is not mapped to a default.
 */
#include "ReleaseCore/Records/JobStage.hpp"

#include <algorithm>

namespace qm {

std::string_view plainName(JobStage stage) {
    using S = JobStage;
    // The switch has no default, so a compiler can warn when a new stage has no title. The empty
    // text after it is left for values outside the enum.
    switch (stage) {
    case S::preparing:
        return "Checking everything is ready";
    case S::updatingProject:
        return "Writing the version into the project";
    case S::archiving:
        return "Building with Xcode";
    case S::buildFailed:
        return "Build failed";
    case S::exporting:
        return "Exporting with Developer ID signing";
    case S::verifyingApp:
        return "Checking the exported app";
    case S::packaging:
        return "Packaging for Apple";
    case S::submitting:
        return "Sending to Apple";
    case S::waitingForApple:
        return "Waiting for Apple's check";
    case S::stoppedWaiting:
        return "Stopped waiting for Apple";
    case S::notarizationRejected:
        return "Apple didn't notarize it";
    case S::stapling:
        return "Stapling Apple's ticket";
    case S::sparkleSigning:
        return "Signing the update";
    case S::writingAppcast:
        return "Writing the update feed";
    case S::stagingFiles:
        return "Preparing the files to upload";
    case S::completed:
        return "Ready to upload";
    case S::failed:
        return "A final check failed";
    case S::discarded:
        return "Discarded";
    }
    return {};
}

std::optional<std::string_view> pipelineLabel(JobStage stage) {
    using S = JobStage;
    switch (stage) {
    case S::preparing:
        return "P1";
    case S::updatingProject:
        return "P2";
    case S::archiving:
        return "P3";
    case S::exporting:
        return "P4";
    case S::verifyingApp:
        return "P5";
    case S::packaging:
        return "P6";
    // Sending and waiting share one label, so the twelve work stages have eleven codes.
    case S::submitting:
    case S::waitingForApple:
        return "P7";
    case S::stapling:
        return "P8";
    case S::sparkleSigning:
        return "P9";
    case S::writingAppcast:
        return "P10";
    case S::stagingFiles:
        return "P11";
    case S::buildFailed:
    case S::stoppedWaiting:
    case S::notarizationRejected:
    case S::completed:
    case S::failed:
    case S::discarded:
        return std::nullopt;
    }
    return std::nullopt;
}

bool isTerminal(JobStage stage) {
    return stage == JobStage::completed || stage == JobStage::discarded;
}

bool isHalted(JobStage stage) {
    // Computed from workStages, so a new stage counts as halted until it is added there. The six
    // now left out are buildFailed, stoppedWaiting, notarizationRejected, completed, failed and
    // discarded.
    return std::ranges::find(workStages, stage) == workStages.end();
}

bool isAfterSubmission(JobStage stage) {
    const auto position = static_cast<int>(stage);
    // Compares positions in the enum: waitingForApple is 8 and failed is 16. submitting (7) is
    // still before the range and discarded (17) is past it, so a discarded job gives false however
    // far it had come.
    return position >= static_cast<int>(JobStage::waitingForApple) && position <= static_cast<int>(JobStage::failed);
}

UserStep userStep(JobStage stage) {
    const auto position = static_cast<int>(stage);
    // The bounds are enum positions: 0 to 5 are build, 6 (packaging) to 11 (stapling) are
    // notarize, and the rest sign and package. A halted stage gets its step from where it is
    // declared, so buildFailed (3) belongs to build.
    if (position <= static_cast<int>(JobStage::verifyingApp))
        return UserStep::build;
    if (position <= static_cast<int>(JobStage::stapling))
        return UserStep::notarize;
    return UserStep::signAndPackage;
}

std::string_view title(UserStep step) {
    switch (step) {
    case UserStep::build:
        return "Build";
    case UserStep::notarize:
        return "Notarize with Apple";
    case UserStep::signAndPackage:
        return "Sign and package";
    }
    return {};
}

std::optional<UserStep> userStepFromRawValue(std::int64_t raw) {
    // Comparing with the known steps keeps a number such as 3 from being cast to a UserStep that
    // has no enumerator.
    for (auto step : allUserSteps)
        if (static_cast<std::int64_t>(step) == raw)
            return step;
    return std::nullopt;
}

const Problem& JobOverlay::problem() const {
    // The explicit reference return type avoids a copy of the problem, which would be gone once
    // the lambda returned. Every case needs a member named problem for this to compile. The
    // reference lasts only while the overlay keeps its present value.
    return std::visit([](const auto& c) -> const Problem& { return c.problem; }, value);
}

namespace json {

UserStep Codec<UserStep>::decode(const Json& json) {
    const auto raw = Codec<std::int64_t>::decode(json);
    if (auto step = userStepFromRawValue(raw))
        return *step;
    throw JsonError("Cannot initialize UserStep from invalid raw value " + std::to_string(raw));
}

namespace {
// encode writes these names and decode compares against them, so a changed name makes overlays
// stored under the old one unreadable.
constexpr std::string_view needsUserActionKey = "needsUserAction";
constexpr std::string_view retryingKey = "retrying";
constexpr std::string_view recoverableFailedKey = "recoverableFailed";
} // namespace

Json Codec<JobOverlay>::encode(const JobOverlay& overlay) {
    if (const auto* retrying = std::get_if<JobOverlay::Retrying>(&overlay.value)) {
        return keyed(retryingKey, Writer()
                                      .set("_0", retrying->problem)
                                      .set("attempt", retrying->attempt)
                                      .set("nextAttempt", retrying->nextAttempt)
                                      .take());
    }
    // Retrying has already returned, so two cases remain. A case added to the variant needs its
    // own branch, or it would be written as recoverableFailed.
    const auto name =
        std::holds_alternative<JobOverlay::NeedsUserAction>(overlay.value) ? needsUserActionKey : recoverableFailedKey;
    return keyed(name, Writer().set("_0", overlay.problem()).take());
}

JobOverlay Codec<JobOverlay>::decode(const Json& json) {
    const auto c = keyedCase(json);
    const Reader payload(*c.payload);
    if (c.name == needsUserActionKey)
        return JobOverlay::needsUserAction(payload.required<Problem>("_0"));
    if (c.name == recoverableFailedKey)
        return JobOverlay::recoverableFailed(payload.required<Problem>("_0"));
    if (c.name == retryingKey) {
        return JobOverlay::retrying(payload.required<Problem>("_0"), payload.required<std::int64_t>("attempt"),
                                    payload.required<Timestamp>("nextAttempt"));
    }
    // No return follows, so unknownCase has to end the call itself.
    unknownCase("JobOverlay", c.name);
}

Json Codec<JobLogEntry>::encode(const JobLogEntry& entry) {
    return Writer().set("date", entry.date).set("message", entry.message).set("stage", entry.stage).take();
}

JobLogEntry Codec<JobLogEntry>::decode(const Json& json) {
    const Reader r(json);
    // The values are matched by position, so they must follow the order of JobLogEntry's fields:
    // date, message, stage.
    return JobLogEntry{r.required<Timestamp>("date"), r.required<std::string>("message"),
                       r.optional<JobStage>("stage")};
}

} // namespace json
} // namespace qm

/*
 * Builds the command lines that staple a notarization ticket, validate it and run Gatekeeper's
 * assessment, then runs them through one shared path that turns an unsuccessful result into a
 * NotaryError. The plan builders start nothing, so a command can be inspected without being run.
 */
#include "Notarization/LiveStapler.hpp"

#include "Notarization/NotaryError.hpp"

namespace qm {

LiveStapler::LiveStapler(ToolRunning& runner, ToolPaths tools, std::optional<std::string> developerDir)
    : runner_(&runner), tools_(std::move(tools)), developerDir_(std::move(developerDir)) {}

CommandPlan LiveStapler::staplerPlan(const char* action, const std::filesystem::path& item) const {
    CommandPlan plan;
    plan.executable = tools_.xcrun();
    plan.arguments = {"stapler", action, item.string()};
    // Without a folder the variable isn't set in the plan. With one, xcrun takes the stapler from
    // that developer folder.
    if (developerDir_)
        plan.environment["DEVELOPER_DIR"] = *developerDir_;
    plan.timeout = timeout;
    return plan;
}

CommandPlan LiveStapler::staplePlan(const std::filesystem::path& item) const {
    return staplerPlan("staple", item);
}

CommandPlan LiveStapler::validatePlan(const std::filesystem::path& item) const {
    return staplerPlan("validate", item);
}

CommandPlan LiveStapler::assessPlan(const std::filesystem::path& item, bool isDiskImage) const {
    CommandPlan plan;
    plan.executable = tools_.spctl();
    // A disk image is opened, not executed, so it is assessed by its own primary signature;
    // anything else is assessed as code to run.
    if (isDiskImage)
        plan.arguments = {"-a", "-t", "open", "--context", "context:primary-signature", "-vv", item.string()};
    else
        plan.arguments = {"-a", "-t", "exec", "-vv", item.string()};
    plan.timeout = timeout;
    return plan;
}

void LiveStapler::run(const CommandPlan& plan, const std::string& label, std::stop_token stop) const {
    const ToolOutput output = runner_->runCollectingOutput(plan, std::move(stop));
    // The tool's output goes into the error because the label only says which step failed.
    if (!output.succeeded())
        throw NotaryError(NotaryError::Kind::other, label + " failed: " + output.combinedText());
}

void LiveStapler::staple(const std::filesystem::path& item, std::stop_token stop) {
    run(staplePlan(item), "Stapling", std::move(stop));
}

void LiveStapler::validateStaple(const std::filesystem::path& item, std::stop_token stop) {
    run(validatePlan(item), "Checking the staple", std::move(stop));
}

void LiveStapler::assess(const std::filesystem::path& item, bool isDiskImage, std::stop_token stop) {
    run(assessPlan(item, isDiskImage), "Gatekeeper's check", std::move(stop));
}

} // namespace qm

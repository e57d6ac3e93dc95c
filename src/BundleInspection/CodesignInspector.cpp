/*
 * Describes codesign runs as command plans and carries them out through the tool runner. The plan
 * builders start nothing themselves; verify and readDetails each pass them on and interpret the
 * outcome, the latter by handing both outputs to SignatureDetails::parse.
 */
#include "BundleInspection/CodesignInspector.hpp"

namespace qm {

CommandPlan CodesignInspector::verifyPlan(const std::filesystem::path& app) const {
    return CommandPlan{paths_.codesign(),
                       {"--verify", "--deep", "--strict", "--verbose=2", app.string()},
                       {},
                       std::nullopt,
                       verifyTimeout};
}

CommandPlan CodesignInspector::displayPlan(const std::filesystem::path& app) const {
    return CommandPlan{paths_.codesign(), {"-d", "--verbose=4", app.string()}, {}, std::nullopt, displayTimeout};
}

CommandPlan CodesignInspector::entitlementsPlan(const std::filesystem::path& app) const {
    return CommandPlan{
        paths_.codesign(), {"-d", "--entitlements", "-", "--xml", app.string()}, {}, std::nullopt, displayTimeout};
}

std::optional<std::string> CodesignInspector::verify(const std::filesystem::path& app, std::stop_token stop) {
    ToolOutput output = runner_.runCollectingOutput(verifyPlan(app), stop);
    // The exit code alone decides. The text of a failed run may be empty, so callers must test the
    // optional and not the string.
    if (output.succeeded())
        return std::nullopt;
    return output.combinedText();
}

SignatureDetails CodesignInspector::readDetails(const std::filesystem::path& app, std::stop_token stop) {
    // The display goes to standard error; its exit code is not looked at.
    ToolOutput display = runner_.runCollectingOutput(displayPlan(app), stop);
    ToolOutput entitlements = runner_.runCollectingOutput(entitlementsPlan(app), stop);
    std::optional<Bytes> entitlementBytes;
    // Output of a failed run is dropped: parse then gets none and reads every entitlement as off,
    // while the display fields are still filled.
    if (entitlements.succeeded())
        entitlementBytes = entitlements.stdout;
    return SignatureDetails::parse(display.stderrText() + display.stdoutText(), entitlementBytes);
}

} // namespace qm

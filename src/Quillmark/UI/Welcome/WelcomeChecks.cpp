/*
 * Turns one snapshot of the environment status into the pills of the welcome screen, and picks the
 * problem that the Xcode pill's button explains. Each function tests its cases in order and
 * returns at the first match, so a later test may rely on what the earlier ones ruled out. Nothing
 * is kept between calls: a changed status needs a fresh call.
 */
#include "Quillmark/UI/Welcome/WelcomeChecks.hpp"

#include "ReleasePipeline/Problems.hpp"

namespace qm {

namespace {

constexpr const char* showMeHow = "Show Me How";

} // namespace

WelcomeCheck xcodeCheck(const EnvironmentStatus& status) {
    using Outcome = WelcomeCheck::Outcome;
    using Action = WelcomeCheck::Action;
    if (!status.xcodeChecked)
        return {Outcome::neutral, "Looking for Xcode\u2026", std::nullopt, Action::none};
    if (!status.xcode)
        return {Outcome::needsAttention, "Xcode not found", showMeHow, Action::showXcodeHelp};
    // The test above has ruled out an empty `xcode`, so it may be dereferenced from here on.
    if (!status.xcode->licenseAccepted)
        return {Outcome::needsAttention, "Xcode needs its license accepted", showMeHow, Action::showXcodeHelp};
    if (status.xcode->isTested())
        return {Outcome::ok, "Xcode " + status.xcode->version, std::nullopt, Action::none};
    return {Outcome::needsAttention, "Xcode " + status.xcode->version + " isn't tested with Quillmark", showMeHow,
            Action::showXcodeHelp};
}

WelcomeCheck signingCheck(const EnvironmentStatus& status, bool simulateApple) {
    using Outcome = WelcomeCheck::Outcome;
    if (!status.identitiesChecked)
        return {Outcome::neutral, "Looking for your certificate\u2026"};
    // Comes after the check for a finished search, so a simulated run also shows the neutral pill
    // first.
    if (simulateApple)
        return {Outcome::ok, "Signing certificate (simulated)"};
    if (!status.identities.empty())
        return {Outcome::ok, "Signing certificate found"};
    return {Outcome::neutral, "Xcode will sign for you"};
}

WelcomeCheck notaryCheck(const EnvironmentStatus& status, bool simulateApple) {
    using Outcome = WelcomeCheck::Outcome;
    using Action = WelcomeCheck::Action;
    if (!status.notaryProfile)
        return {Outcome::needsAttention, "Apple notarization not set up", "Set Up", Action::setUpNotary};
    // Three states: empty means no answer was had, false a bad key, true a good one.
    if (!status.notaryValid)
        return {Outcome::neutral, "Apple notarization: couldn't reach Apple"};
    if (!*status.notaryValid)
        return {Outcome::needsAttention, "Apple notarization key needs attention", "Change\u2026", Action::setUpNotary};
    if (simulateApple)
        return {Outcome::ok, "Apple notarization (simulated)"};
    return {Outcome::ok, "Apple notarization ready"};
}

// Meant for a status whose Xcode pill has the button: whatever isn't missing or unlicensed is
// described as untested.
Problem xcodeHelpProblem(const EnvironmentStatus& status) {
    if (!status.xcode)
        return Problems::xcodeMissing();
    if (!status.xcode->licenseAccepted)
        return Problems::xcodeLicense();
    return Problems::untestedXcode(*status.xcode);
}

} // namespace qm

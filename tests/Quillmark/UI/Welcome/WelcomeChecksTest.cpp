/*
 * Checks how an environment status becomes the text, colour state and button of each welcome pill.
 * The status is built by hand, with flags for finished checks and optional values for what was
 * found, and goes straight to the functions that choose a pill. What matters in several cases is
 * the order of the rules, since one status can match more than one. The last test checks that the
 * Xcode help picks its problem by the same order.
 */
#include "Quillmark/UI/Welcome/WelcomeChecks.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Outcome = WelcomeCheck::Outcome;
using Action = WelcomeCheck::Action;

// A status whose Xcode check has finished and found something. The version is passed on as text,
// so a case can also use one that is not a number.
EnvironmentStatus withXcode(const std::string& version, bool licenseAccepted = true) {
    EnvironmentStatus status;
    status.xcodeChecked = true;
    status.xcode = XcodeEnvironment{"/Applications/Xcode.app/Contents/Developer", version, "17A1", licenseAccepted};
    return status;
}

// The rules run from an unfinished check to a missing Xcode, then the license, then the version.
// Version 25.4 without an accepted license breaks the last two, and the pill names only the
// license. Versions 26.0 and 27.1 pass, 25.4 and 28.0 fall outside, and a version that can't be
// read as a number passes too.
TEST(WelcomeChecks, XcodePillFollowsTheFirstRuleThatApplies) {
    EnvironmentStatus looking;
    EnvironmentStatus missing;
    missing.xcodeChecked = true;
    struct Case {
        std::string name;
        EnvironmentStatus status;
        WelcomeCheck expected;
    };
    const Case cases[] = {
        {"looking", looking, {Outcome::neutral, "Looking for Xcode\u2026", std::nullopt, Action::none}},
        {"missing", missing, {Outcome::needsAttention, "Xcode not found", "Show Me How", Action::showXcodeHelp}},
        {"license before version",
         withXcode("25.4", false),
         {Outcome::needsAttention, "Xcode needs its license accepted", "Show Me How", Action::showXcodeHelp}},
        {"26.0", withXcode("26.0"), {Outcome::ok, "Xcode 26.0", std::nullopt, Action::none}},
        {"27.1", withXcode("27.1"), {Outcome::ok, "Xcode 27.1", std::nullopt, Action::none}},
        {"unreadable version", withXcode("beta"), {Outcome::ok, "Xcode beta", std::nullopt, Action::none}},
        {"25.4",
         withXcode("25.4"),
         {Outcome::needsAttention, "Xcode 25.4 isn't tested with Quillmark", "Show Me How", Action::showXcodeHelp}},
        {"28.0",
         withXcode("28.0"),
         {Outcome::needsAttention, "Xcode 28.0 isn't tested with Quillmark", "Show Me How", Action::showXcodeHelp}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xcodeCheck(c.status), c.expected) << c.name;
}

// An unfinished check wins even in a simulated environment, as the first row shows. After that,
// simulation gives ok with no certificate at all. In a real environment a missing certificate is
// only neutral, because Xcode signs instead, so there is nothing to press.
TEST(WelcomeChecks, SigningPillNeverOffersAButton) {
    EnvironmentStatus looking;
    EnvironmentStatus none;
    none.identitiesChecked = true;
    // Copied after the flag was set, so this status counts as checked too; one default identity is
    // enough to make the list non-empty.
    EnvironmentStatus found = none;
    found.identities.push_back(SigningIdentity{});
    struct Case {
        EnvironmentStatus status;
        bool simulated;
        Outcome outcome;
        std::string text;
    };
    const Case cases[] = {
        {looking, true, Outcome::neutral, "Looking for your certificate\u2026"},
        {none, true, Outcome::ok, "Signing certificate (simulated)"},
        {found, false, Outcome::ok, "Signing certificate found"},
        {none, false, Outcome::neutral, "Xcode will sign for you"},
    };
    for (const Case& c : cases) {
        const WelcomeCheck check = signingCheck(c.status, c.simulated);
        EXPECT_EQ(check.outcome, c.outcome) << c.text;
        EXPECT_EQ(check.text, c.text);
        EXPECT_EQ(check.buttonTitle, std::nullopt) << c.text;
    }
}

TEST(WelcomeChecks, NotarizationPillLeadsToTheKeySheetWhenItCan) {
    // The second argument has three states: true for a working key, false for a rejected one, and
    // std::nullopt when there is no answer. With a profile, the last reads as a failure to reach
    // Apple and offers no button, because a new key would not help.
    const auto status = [](std::optional<std::string> profile, std::optional<bool> valid) {
        EnvironmentStatus s;
        s.notaryProfile = std::move(profile);
        s.notaryValid = valid;
        return s;
    };
    struct Case {
        EnvironmentStatus status;
        bool simulated;
        WelcomeCheck expected;
    };
    // A button appears in two rows, for no profile and for a rejected key, and both lead to the
    // same action under different titles. The last two rows differ only in the simulated flag,
    // which changes the text but not the outcome.
    const Case cases[] = {
        {status(std::nullopt, std::nullopt),
         false,
         {Outcome::needsAttention, "Apple notarization not set up", "Set Up", Action::setUpNotary}},
        {status("Quillmark-ABC", std::nullopt),
         false,
         {Outcome::neutral, "Apple notarization: couldn't reach Apple", std::nullopt, Action::none}},
        {status("Quillmark-ABC", false),
         false,
         {Outcome::needsAttention, "Apple notarization key needs attention", "Change\u2026", Action::setUpNotary}},
        {status("Quillmark-ABC", true),
         true,
         {Outcome::ok, "Apple notarization (simulated)", std::nullopt, Action::none}},
        {status("Quillmark-ABC", true), false, {Outcome::ok, "Apple notarization ready", std::nullopt, Action::none}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notaryCheck(c.status, c.simulated), c.expected) << c.expected.text;
}

TEST(WelcomeChecks, ShowMeHowExplainsTheXcodeProblemThatApplies) {
    EnvironmentStatus missing;
    missing.xcodeChecked = true;
    EXPECT_EQ(xcodeHelpProblem(missing).title, "Quillmark can't find Xcode");
    // The same version gives two different titles here, depending only on the license, so the
    // license is looked at before the version, as on the pill.
    EXPECT_EQ(xcodeHelpProblem(withXcode("25.4", false)).title, "Xcode needs you to accept its license");
    EXPECT_EQ(xcodeHelpProblem(withXcode("25.4")).title, "Xcode 25.4 isn't tested with Quillmark");
}

} // namespace
} // namespace qm

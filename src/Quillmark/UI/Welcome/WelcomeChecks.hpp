#pragma once

#include "Quillmark/Model/EnvironmentStatus.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <optional>
#include <string>

namespace qm {

/// One pill of the welcome screen's row of checks on this Mac's release environment.
struct WelcomeCheck {
    enum class Outcome { ok, needsAttention, neutral };
    enum class Action { none, showXcodeHelp, setUpNotary };
    Outcome outcome = Outcome::neutral;
    std::string text;
    std::optional<std::string> buttonTitle = std::nullopt;
    Action action = Action::none;
    bool operator==(const WelcomeCheck&) const = default;
};

/// Xcode: still looking, missing, its license not accepted, an untested version, or ready ("Xcode 26.1").
WelcomeCheck xcodeCheck(const EnvironmentStatus& status);
/// The Developer ID certificate; never has a button (Xcode signs when there is none).
WelcomeCheck signingCheck(const EnvironmentStatus& status, bool simulateApple);
/// The notarization key: not set up, not checkable, refused by Apple, or ready.
WelcomeCheck notaryCheck(const EnvironmentStatus& status, bool simulateApple);

/// The problem "Show Me How" explains: Xcode missing, its license, or the untested version.
Problem xcodeHelpProblem(const EnvironmentStatus& status);

} // namespace qm

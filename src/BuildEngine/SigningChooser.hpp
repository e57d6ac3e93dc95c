#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/SigningSetup.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Chooses the signing setup of a newly connected project and warns about an expiring certificate.
namespace SigningChooser {

/// Within this many seconds of expiry a certificate "expires soon".
inline constexpr std::chrono::seconds expiringSoonWindow{2'592'000};

/// How the expiry date is written: a locale and a time zone (ICU identifiers); empty means the user's own.
struct DateTextStyle {
    std::string locale;
    std::string timeZone;
};

/// The valid identities (of the given team, when there is one) decide: one team's identities give
/// localIdentity with the first of them; none, or several teams, give xcodeManaged with no identity.
SigningSetup choose(const std::vector<SigningIdentity>& identities, const std::optional<std::string>& teamID,
                    Timestamp now);

/// The expired or expiring-soon problem of a local identity; none otherwise.
std::optional<Problem> expiryProblem(const SigningSetup& setup, Timestamp now, const DateTextStyle& style = {});

/// The date in the abbreviated date style, without a time ("Jan 5, 2027" in US English).
std::string abbreviatedDate(Timestamp date, const DateTextStyle& style = {});

} // namespace SigningChooser
} // namespace qm

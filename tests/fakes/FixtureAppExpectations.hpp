#pragma once

#include "BundleInspection/AppExpectations.hpp"
#include "fakes/FixtureApp.hpp"

namespace qm::fakes {

/// The team of the Developer ID identity the fixture apps are signed with.
inline constexpr const char* fixtureTeamID = "ABCDE12345";

/// What a release of this fixture app expects of the built app, so that it passes as written.
inline AppExpectations expectationsFor(const FixtureApp& app = {}) {
    AppExpectations e;
    e.bundleIdentifier = app.bundleIdentifier;
    e.version = app.version;
    e.build = app.build;
    e.feedURL = app.feedURL.value_or("");
    e.publicKey = app.publicKey.value_or("");
    e.teamID = fixtureTeamID;
    return e;
}

} // namespace qm::fakes

#pragma once

#include "ReleaseCore/Records/Project.hpp"

#include <optional>
#include <string>
#include <vector>

// A track with a separate feed builds with a configuration whose SUFeedURL is the track's feed, so whatever else
// builds with that configuration reads that feed too.
namespace qm {

/// Each build configuration a track with a separate feed shares with the app's own releases or another track, as
/// the sentence the user reads.
std::vector<std::string> configurationClashes(const Project& project);
/// The first of after's clashes that before hasn't got; none when the edit brings no new one.
std::optional<std::string> newConfigurationClash(const Project& before, const Project& after);
/// The new clash that adding the track to the app would bring.
std::optional<std::string> configurationClash(const Project& app, const Track& track);

} // namespace qm

#pragma once

#include "Platform/Url/Url.hpp"
#include "ProjectIntegration/ProjectInspection.hpp"
#include "ProjectIntegration/SetupPlan.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Points one build configuration of the app at a track's own feed.
namespace TrackFeedPlanner {

/// The setting that carries the feed address when the project has none of its own.
inline constexpr std::string_view feedSetting = "SPARKLE_FEED_URL";

/// None when the configuration already reads this feed. Throws SetupError.
std::optional<SetupPlan> plan(const ProjectInspection& inspection, const std::string& configuration, const Url& feed);

} // namespace TrackFeedPlanner
} // namespace qm

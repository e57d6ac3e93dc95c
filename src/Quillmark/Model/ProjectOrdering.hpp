#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Newest build first by the update framework's version order (10.1, 10, 9); equal builds keep their order.
void sortNewestBuildFirst(std::vector<Release>& releases);

/// The projects the saved sidebar order names, in that order (a project named twice by its first mention), then
/// the others in their loaded order. Saved ids are read in either case; names of no project are ignored.
std::vector<Project> orderedBySidebar(std::vector<Project> projects, const std::vector<std::string>& savedOrder);

/// The list with the project moved to the row boundary `row` (clamped to 0…count); none when the project isn't in
/// the list or would land where it is.
std::optional<std::vector<Project>> reorderedProjects(const Uuid& projectID, const std::vector<Project>& projects,
                                                      long long row);

} // namespace qm

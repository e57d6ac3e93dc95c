/*
 * Orders releases by build, and projects by a saved order or a requested row. The sorts are
 * stable, so entries that compare equal keep the order they came in. The project functions leave
 * the caller's list alone and return a new one, which reorderedProjects does only when the project
 * really moves.
 */
#include "Quillmark/Model/ProjectOrdering.hpp"

#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <map>

namespace qm {

void sortNewestBuildFirst(std::vector<Release>& releases) {
    std::stable_sort(releases.begin(), releases.end(), [](const Release& a, const Release& b) {
        return SparkleVersionComparator::compare(a.build, b.build) > 0;
    });
}

std::vector<Project> orderedBySidebar(std::vector<Project> projects, const std::vector<std::string>& savedOrder) {
    std::map<Uuid, std::size_t> positions;
    for (std::size_t i = 0; i < savedOrder.size(); ++i) {
        if (const auto id = Uuid::parse(savedOrder[i]))
            positions.emplace(*id, i); // the first mention counts
    }
    const auto position = [&](const Project& p) -> std::optional<std::size_t> {
        const auto found = positions.find(p.id);
        return found == positions.end() ? std::nullopt : std::optional(found->second);
    };
    // Saved ones by their saved position, then the rest; stable, so unsaved ones keep their loaded order.
    std::stable_sort(projects.begin(), projects.end(), [&](const Project& a, const Project& b) {
        // When b is saved, a goes first only if saved earlier; when b isn't, a saved a goes first
        // and two unsaved ones count as equal.
        const auto pa = position(a);
        const auto pb = position(b);
        if (pb)
            return pa && *pa < *pb;
        return pa.has_value();
    });
    return projects;
}

std::optional<std::vector<Project>> reorderedProjects(const Uuid& projectID, const std::vector<Project>& projects,
                                                      long long row) {
    const auto found =
        std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == projectID; });
    if (found == projects.end())
        return std::nullopt;
    const auto index = static_cast<long long>(found - projects.begin());
    const long long clamped = std::clamp<long long>(row, 0, static_cast<long long>(projects.size()));
    // Rows are boundaries in the list before the move, so the ones on either side of the project,
    // 1 and 2 for index 1, leave it in place.
    if (clamped == index || clamped == index + 1)
        return std::nullopt;
    std::vector<Project> reordered = projects;
    Project moved = std::move(reordered[static_cast<std::size_t>(index)]);
    reordered.erase(reordered.begin() + index);
    // Erasing shifts the later projects up by one. With A, B, C, moving A to row 3 inserts at 2
    // and gives B, C, A; moving C to row 0 needs no correction.
    const long long target = index < clamped ? clamped - 1 : clamped;
    reordered.insert(reordered.begin() + target, std::move(moved));
    return reordered;
}

} // namespace qm

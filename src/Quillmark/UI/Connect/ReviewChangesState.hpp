#pragma once

#include "ProjectIntegration/PlannedChange.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// "{n} change(s) to your project".
std::string reviewHeader(std::size_t changes);
/// The symbol of a change: "pencil" for an edited file, "doc.badge.plus" for one the change creates.
std::string_view reviewSymbol(const PlannedChange& change);
/// The change's path below the project's folder when it lies inside it, else in full.
std::string reviewShownPath(const PlannedChange& change, const std::optional<std::filesystem::path>& projectDirectory);
/// The height of a change's diff box: 15 points a line (at least 4, blank lines not counted) plus 24, at most 300.
double reviewDiffHeight(std::string_view diff);
/// The diff's lines in their colours: added lines green, removed ones red, hunk headers secondary, file headers and
/// unchanged lines in the label colour. Every piece ends with a line feed, so a diff ending in one shows an empty
/// last line.
std::vector<kit::TextRun> coloredDiff(std::string_view diff);

} // namespace qm

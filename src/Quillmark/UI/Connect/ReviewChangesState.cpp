/*
 * Turns planned changes into what the review sheet displays: header text, symbol, path, box height
 * and coloured diff lines. The functions keep no state between calls.
 */
#include "Quillmark/UI/Connect/ReviewChangesState.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"

#include <algorithm>

namespace qm {

std::string reviewHeader(std::size_t changes) {
    return text::counted(static_cast<std::int64_t>(changes), "change", "changes") + " to your project";
}

std::string_view reviewSymbol(const PlannedChange& change) {
    return change.before ? "pencil" : "doc.badge.plus";
}

std::string reviewShownPath(const PlannedChange& change, const std::optional<std::filesystem::path>& projectDirectory) {
    if (!projectDirectory)
        return change.filePath;
    return SetupPlanner::relativePath(change.filePath, *projectDirectory);
}

double reviewDiffHeight(std::string_view diff) {
    const auto lines = static_cast<double>(text::nonEmptyParts(diff, '\n').size());
    // Two lines count as four: 4 * 15 + 24 = 84. Nineteen would give 309 and are held to 300.
    return std::min(std::max(lines, 4.0) * 15 + 24, 300.0);
}

std::vector<kit::TextRun> coloredDiff(std::string_view diff) {
    std::vector<kit::TextRun> runs;
    std::size_t start = 0;
    // Runs at least once, so an empty diff still gives one run holding just a line feed.
    while (true) {
        const auto end = diff.find('\n', start);
        const std::string_view piece =
            diff.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::optional<kit::Shade> colour;
        // The longer prefixes are ruled out because file headers begin with the same sign as added
        // and removed lines.
        if (piece.starts_with("+") && !piece.starts_with("+++"))
            colour = kit::Shade{kit::Tone::green};
        else if (piece.starts_with("-") && !piece.starts_with("---"))
            colour = kit::Shade{kit::Tone::red};
        else if (piece.starts_with("@@"))
            colour = kit::Shade{kit::Tone::secondaryLabel};
        runs.push_back({QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())) + '\n', colour});
        if (end == std::string_view::npos)
            break;
        // After a final line feed this equals the diff's length, which substr accepts: the last
        // piece is then empty.
        start = end + 1;
    }
    return runs;
}

} // namespace qm

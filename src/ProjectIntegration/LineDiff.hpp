#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Unified diffs of planned file edits, for the user to read (nothing applies them as patches).
namespace LineDiff {

/// One line of an edit script; the text has no line feed.
struct Line {
    enum class Kind { context, added, removed };
    Kind kind = Kind::context;
    std::string text;

    bool operator==(const Line&) const = default;
};

struct Hunk {
    std::int64_t oldStart = 0; ///< from 1; with no old lines, the old line after which the new ones go
    std::int64_t oldCount = 0;
    std::int64_t newStart = 0;
    std::int64_t newCount = 0;
    std::vector<Line> lines;

    /// "@@ -oldStart,oldCount +newStart,newCount @@", counts always written.
    std::string header() const;

    bool operator==(const Hunk&) const = default;
};

/// Past this many differing lines the diff gives up aligning and replaces the whole text, so that the work
/// stays bounded on huge rewrites.
inline constexpr std::int64_t maxEditDistance = 10000;

/// The lines of a text: none for the empty text, else cut at every line feed (a final line feed leaves an
/// empty last line; carriage returns stay part of their line).
std::vector<std::string> lines(std::string_view text);

/// Myers' greedy shortest edit script; ties step right (a removal), so removals come before additions.
/// When more than maxEditDistance lines differ: every old line removed, then every new line added.
std::vector<Line> editScript(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines);

/// The hunks with `context` unchanged lines around each change; changes at most 2·context lines apart share one.
std::vector<Hunk> hunks(std::string_view oldText, std::string_view newText, int context);

/// "--- a/<path>" (or "--- /dev/null" for an empty old text), "+++ b/<path>", then the hunks; empty when the
/// texts have the same lines. Every line ends with a line feed.
std::string unifiedDiff(std::string_view oldText, std::string_view newText, std::string_view path, int context = 3);

} // namespace LineDiff
} // namespace qm

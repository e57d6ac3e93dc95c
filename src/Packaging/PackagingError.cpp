/*
 * Builds the error message from the tool's name and the end of its output, while keeping the full
 * output for callers.
 */
#include "Packaging/PackagingError.hpp"

#include "Platform/Text/Text.hpp"

#include <utility>

namespace qm {
namespace {

std::string tail(const std::string& output) {
    const auto lines = text::nonEmptyParts(output, '\n');
    std::string joined;
    // Lines a, b, c, d give "b c d"; with three or fewer, stepping back from the end could pass
    // the beginning.
    for (auto line = lines.size() > 3 ? lines.end() - 3 : lines.begin(); line != lines.end(); ++line)
        joined += (joined.empty() ? "" : " ") + std::string(*line);
    return joined;
}

} // namespace

// The base is built first, so the message is made before both strings are moved.
PackagingError::PackagingError(std::string tool, std::string output)
    : Error(tool + " failed: " + tail(output)), tool_(std::move(tool)), output_(std::move(output)) {}

} // namespace qm

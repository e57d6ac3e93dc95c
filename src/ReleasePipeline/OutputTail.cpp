/*
 * Cuts a tool's output down to its closing lines; blank ones are dropped before counting, so they
 * never use up the limit.
 */
#include "ReleasePipeline/OutputTail.hpp"

#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"

namespace qm {

std::string outputTail(const ToolOutput& output) {
    const std::string text = output.combinedText();
    const auto lines = text::nonEmptyParts(text, '\n');
    const auto keep = static_cast<std::size_t>(Constants::failureOutputLines);
    // Unsigned subtraction would wrap for short output, hence the comparison. With a limit of 30,
    // 45 lines start at index 15.
    const std::size_t first = lines.size() > keep ? lines.size() - keep : 0;
    std::string tail;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (!tail.empty())
            tail += "\n";
        tail += lines[i];
    }
    return tail;
}

} // namespace qm

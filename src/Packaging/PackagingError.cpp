#include "Packaging/PackagingError.hpp"

#include <deque>
#include <utility>

namespace qm {
namespace {

std::string tail(const std::string& output) {
    std::deque<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        if (end > start) {
            lines.push_back(output.substr(start, end - start));
            if (lines.size() > 3)
                lines.pop_front();
        }
        start = end + 1;
    }
    std::string joined;
    for (const auto& line : lines)
        joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

} // namespace

PackagingError::PackagingError(std::string tool, std::string output)
    : Error(tool + " failed: " + tail(output)), tool_(std::move(tool)), output_(std::move(output)) {}

} // namespace qm

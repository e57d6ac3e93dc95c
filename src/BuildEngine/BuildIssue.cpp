/*
 * Derives a bare file name from an issue's path, and hashes an issue over the same four fields its
 * equality compares, so equal issues hash alike.
 */
#include "BuildEngine/BuildIssue.hpp"

namespace qm {

std::optional<std::string> BuildIssue::fileName() const {
    if (!file)
        return std::nullopt;
    std::string path = *file;
    // Trailing slashes go first, so "/a/b/" gives "b", while a lone "/" is returned whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto slash = path.rfind('/');
    if (slash == std::string::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

} // namespace qm

std::size_t std::hash<qm::BuildIssue>::operator()(const qm::BuildIssue& issue) const noexcept {
    std::size_t h = std::hash<std::string>()(issue.message);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(issue.file ? std::hash<std::string>()(*issue.file) : 0x51);
    mix(issue.line ? std::hash<std::int64_t>()(*issue.line) : 0x52);
    mix(issue.isError ? 1 : 2);
    return h;
}

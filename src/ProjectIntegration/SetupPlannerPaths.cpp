#include "ProjectIntegration/SetupPlanner.hpp"

namespace qm::SetupPlanner {
namespace {

/// "." and ".." resolved, repeated and trailing slashes dropped.
std::string standardized(const std::filesystem::path& path) {
    // Purely textual: the disk isn't consulted and symbolic links aren't followed.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

UploadLocation placeholderLocation() {
    return UploadLocation::forFolder(*Url::parse("https://localhost/"));
}

std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::string prefix = standardized(folder);
    // The closing slash keeps "/a/b" from matching "/a/bc/x"; the root "/" already ends in one.
    if (prefix.empty() || prefix.back() != '/')
        prefix += "/";
    const std::string full = standardized(file);
    if (full.starts_with(prefix))
        return full.substr(prefix.size());
    return full;
}

} // namespace qm::SetupPlanner

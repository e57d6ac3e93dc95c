#include "Quillmark/Model/StagingFolders.hpp"

#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <vector>

namespace qm::StagingFolders {
namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return path.lexically_normal();
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        return absolute.lexically_normal();
    return canonical.lexically_normal();
}

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : resolved(path))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

std::string timestampText(Timestamp time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::floor<std::chrono::seconds>(time)));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return std::string(text, length);
}

std::string feedUpdateFolderName(const std::optional<std::string>& feedName, Timestamp time) {
    std::string label = feedName ? *feedName + " feed update" : std::string("Feed update");
    return ReleaseNaming::folderComponent(label + " " + timestampText(time));
}

std::filesystem::path feedUpdateFolder(const std::filesystem::path& base, std::string_view projectName,
                                       const std::optional<std::string>& feedName, Timestamp time) {
    return base / ReleaseNaming::folderComponent(projectName) / feedUpdateFolderName(feedName, time);
}

bool isInside(const std::filesystem::path& item, const std::filesystem::path& folder) {
    if (item.empty() || folder.empty())
        return false;
    const auto inner = components(item);
    const auto outer = components(folder);
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::optional<std::filesystem::path> trustedStagedFolder(const std::optional<std::string>& stagedFolder,
                                                         const std::filesystem::path& releasesRoot,
                                                         const std::optional<std::string>& releaseFolderOverride) {
    if (!stagedFolder || stagedFolder->empty() || stagedFolder->find('\0') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path folder(*stagedFolder);
    if (!folder.is_absolute())
        return std::nullopt;
    if (isInside(folder, releasesRoot))
        return folder;
    if (releaseFolderOverride && !releaseFolderOverride->empty() &&
        releaseFolderOverride->find('\0') == std::string::npos &&
        std::filesystem::path(*releaseFolderOverride).is_absolute() && isInside(folder, *releaseFolderOverride))
        return folder;
    return std::nullopt;
}

} // namespace qm::StagingFolders

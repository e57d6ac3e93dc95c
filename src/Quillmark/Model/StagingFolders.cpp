/*
 * Builds folder names for feed updates and checks stored paths before they are used. Building runs
 * from the time text to one folder name to a path below a base folder. Checking runs the other
 * way: the stored folder must lie inside an allowed base, and then the stored file must sit
 * directly in that folder. The checks answer none instead of throwing a reason.
 */
#include "Quillmark/Model/StagingFolders.hpp"

#include "Quillmark/Model/ProjectLocation.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <ctime>

namespace qm::StagingFolders {

std::string timestampText(Timestamp time) {
    // Flooring first makes the second definite, since to_time_t may round or truncate finer times:
    // 14:07:09.8 gives 14:07:09.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::floor<std::chrono::seconds>(time)));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    // A name such as "2024-03-05 14.07.09" takes 19 characters, so the buffer has room to spare.
    // strftime returns the length without the closing NUL, which is what the string needs.
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return std::string(text, length);
}

std::string feedUpdateFolderName(const std::optional<std::string>& feedName, Timestamp time) {
    std::string label = feedName ? *feedName + " feed update" : std::string("Feed update");
    // The whole label is made into one component, track name and time together, so a "/" in a
    // track name can't add a folder level.
    return ReleaseNaming::folderComponent(label + " " + timestampText(time));
}

std::filesystem::path feedUpdateFolder(const std::filesystem::path& base, std::string_view projectName,
                                       const std::optional<std::string>& feedName, Timestamp time) {
    return base / ReleaseNaming::folderComponent(projectName) / feedUpdateFolderName(feedName, time);
}

std::optional<std::filesystem::path> trustedStagedFolder(const std::optional<std::string>& stagedFolder,
                                                         const std::filesystem::path& releasesRoot,
                                                         const std::optional<std::string>& releaseFolderOverride) {
    // System calls stop reading a path at a NUL, so a path holding one could be checked as one
    // place and opened as another.
    if (!stagedFolder || stagedFolder->empty() || stagedFolder->find('\0') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path folder(*stagedFolder);
    // A relative path would mean a different place depending on the working directory.
    if (!folder.is_absolute())
        return std::nullopt;
    if (isPathInside(folder, releasesRoot))
        return folder;
    // The override has to pass the same tests as the stored folder before it counts as a base; an
    // empty or relative one allows nothing.
    if (releaseFolderOverride && !releaseFolderOverride->empty() &&
        releaseFolderOverride->find('\0') == std::string::npos &&
        std::filesystem::path(*releaseFolderOverride).is_absolute() && isPathInside(folder, *releaseFolderOverride))
        return folder;
    return std::nullopt;
}

bool isFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> trustedStagedFile(const std::string& stagedFolder, const std::string& file,
                                                       const std::filesystem::path& releasesRoot,
                                                       const std::optional<std::string>& releaseFolderOverride) {
    const auto folder = trustedStagedFolder(stagedFolder, releasesRoot, releaseFolderOverride);
    if (!folder || file.find('\0') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    // Rebuilding the path from the folder and the bare name shows whether the file sits directly
    // inside. For folder /r/a, the file /r/a/./x.xml normalises to the same path and passes, while
    // /r/a/sub/x.xml is rebuilt as /r/a/x.xml and is refused.
    if (!isFileName(name) || (*folder / name).lexically_normal() != path.lexically_normal())
        return std::nullopt;
    return *folder / name;
}

} // namespace qm::StagingFolders

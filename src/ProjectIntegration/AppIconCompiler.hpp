#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace qm {

/// actool didn't produce the icon; what() ends with the tail of its output.
class AppIconError final : public Error {
public:
    static AppIconError notCompiled(const std::string& detail) {
        return AppIconError("actool didn't produce the icon. " + detail, detail);
    }
    const std::string& detail() const { return detail_; }

private:
    AppIconError(std::string message, std::string detail) : Error(std::move(message)), detail_(std::move(detail)) {}
    std::string detail_;
};

/// Finds an app's icon source in its project folder, compiles it into an .icns with actool, and finds the icon
/// of a built app.
class AppIconCompiler final {
public:
    /// Compiled icons are kept in `cacheFolder`/Icons; each compile works in its own private folder there.
    AppIconCompiler(ToolRunning& runner, ToolPaths paths, std::filesystem::path cacheFolder);

    /// An "<iconName>.icon" document anywhere below the folder wins; otherwise the first asset catalog that holds
    /// "<iconName>.appiconset". Skips hidden items, build output and dependency folders, and project packages.
    static std::optional<std::filesystem::path> findIconSource(const std::filesystem::path& folder,
                                                               const std::string& iconName);
    /// The compiled icon's path. Throws AppIconError, ToolLaunchError, or FileError when the working folder
    /// can't be made.
    std::filesystem::path compile(const std::filesystem::path& source, const std::string& iconName,
                                  const std::optional<std::string>& minimumDeploymentTarget,
                                  const std::map<std::string, std::string>& environment,
                                  std::stop_token stop = {}) const;
    /// Contents/Resources/<CFBundleIconFile>(.icns) of a built app when it exists.
    static std::optional<std::filesystem::path> builtAppIconURL(const std::filesystem::path& app);

private:
    ToolRunning* runner_;
    ToolPaths paths_;
    std::filesystem::path cacheFolder_;
};

} // namespace qm

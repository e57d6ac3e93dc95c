#pragma once

#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The command plans with which a release builds the user's app through `xcrun xcodebuild`, and the export
/// options they read. Runs nothing; every plan names the tool root's `xcrun` with the Xcode tool first.
class BuildPlans final {
public:
    /// Build-setting overrides that make Xcode sign ad hoc, with no team.
    static constexpr std::array<std::string_view, 4> adHocSigningOverrides{
        "CODE_SIGN_IDENTITY=-",
        "CODE_SIGN_STYLE=Manual",
        "DEVELOPMENT_TEAM=",
        "PROVISIONING_PROFILE_SPECIFIER=",
    };
    static constexpr double buildResultsTimeout = 120;

    explicit BuildPlans(ToolPaths tools) : tools_(std::move(tools)) {}

    /// "-workspace" or "-project", then the container's path.
    static std::vector<std::string> containerArguments(const Project& project);
    /// {"DEVELOPER_DIR": developerDir} when the project names a developer folder, else empty.
    static std::map<std::string, std::string> developerEnvironment(const Project& project);
    /// The export options as an XML property list; empty when it can't be written.
    static std::string exportOptions(const Project& project);

    /// `xcodebuild archive` with the version and build set on the command line; `adHoc` signs without a
    /// certificate (the simulated path). Runs in the container's folder, with no time-out.
    CommandPlan archive(const Project& project, const std::filesystem::path& archive,
                        const std::filesystem::path& resultBundle, const std::filesystem::path& derivedData,
                        const std::string& version, const std::string& build, bool adHoc) const;
    /// `xcodebuild -exportArchive` with the given options file; no time-out.
    CommandPlan exportArchive(const Project& project, const std::filesystem::path& archive,
                              const std::filesystem::path& exportFolder,
                              const std::filesystem::path& exportOptionsFile) const;
    /// `xcodebuild build`, always signed ad hoc, as the setup check runs it; no time-out.
    CommandPlan checkBuild(const Project& project, const std::filesystem::path& derivedData,
                           const std::filesystem::path& resultBundle) const;
    /// `xcresulttool get build-results` of a result bundle; never sets DEVELOPER_DIR.
    CommandPlan buildResults(const std::filesystem::path& resultBundle) const;

private:
    ToolPaths tools_;
};

} // namespace qm

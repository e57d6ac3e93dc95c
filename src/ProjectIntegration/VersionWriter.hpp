#pragma once

#include "ProjectIntegration/BackupRecord.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Writes a release's version and build number where the app's project already defines them, at the start of
/// every release: the target's configurations, else the project's, else the base .xcconfig files, where the file
/// written is the one whose assignment Xcode reads last through the #include files. Nothing is added where a
/// setting is defined nowhere: the plan lists it as undefined.
namespace VersionWriter {

struct Plan {
    std::map<std::string, std::string> files;     ///< new text of every file whose text changes
    std::map<std::string, std::string> originals; ///< text read at planning time, for exactly those paths
    std::vector<std::string> undefined;           ///< MARKETING_VERSION, then CURRENT_PROJECT_VERSION, when nowhere
    bool operator==(const Plan&) const = default;
};

/// Throws SetupError.
Plan plan(const std::filesystem::path& xcodeprojPath, const std::string& targetName, const std::string& version,
          const std::string& build);
/// The backup taken, or none when the plan has no files. Throws SetupError.
std::optional<BackupRecord> apply(const Plan& plan, const ProjectWriter& writer, const std::string& version,
                                  const std::string& build);

} // namespace VersionWriter
} // namespace qm

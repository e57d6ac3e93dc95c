#pragma once

#include "ProjectIntegration/ProjectInspection.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "ReleasePipeline/ProjectReading.hpp"

#include <memory>

namespace qm {

/// The live project reader of the stages: the project inspector through xcodebuild, and git.
class InspectorProjectReading final : public ProjectReading {
public:
    InspectorProjectReading(std::shared_ptr<ToolRunning> runner, ToolPaths tools)
        : runner_(std::move(runner)), tools_(std::move(tools)) {}

    /// Inspects the container with the project's scheme and configuration and its chosen Xcode.
    ProjectFacts inspect(const Project& project, const std::filesystem::path& derivedData,
                         std::stop_token stop) override;
    GitFacts gitState(const std::filesystem::path& folder) override;

    /// What the stages need of an inspection.
    static ProjectFacts facts(const ProjectInspection& inspection);
    /// The sandbox card's facts of an inspection: the missing settings, the manual steps, whether Quillmark may
    /// add them.
    static SandboxAdvice sandboxAdvice(const ProjectInspection& inspection);

private:
    std::shared_ptr<ToolRunning> runner_;
    ToolPaths tools_;
};

/// Writes the version through the project writer, with a backup the user can undo.
class ProjectVersionWriting final : public VersionWriting {
public:
    VersionWriter::Plan plan(const Project& project, const std::string& version, const std::string& build) override;
    void apply(const VersionWriter::Plan& plan, const std::string& version, const std::string& build,
               const std::filesystem::path& backupsFolder) override;
};

} // namespace qm

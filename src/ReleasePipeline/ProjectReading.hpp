#pragma once

#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/VersionWriter.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleasePipeline/SandboxAdvice.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace qm {

/// What the stages need of a project as Xcode would build it now.
struct ProjectFacts {
    /// The bundle identifier of the app the inspection found; none when it found no app target.
    std::optional<std::string> appBundleIdentifier;
    /// The scheme that app came from; the inspection may fall back to another scheme's app.
    std::optional<std::string> appScheme;
    /// Sparkle is in the app: a linked package, a framework, CocoaPods or Carthage.
    bool sparklePresent = false;
    std::optional<std::string> feedURL;   ///< SUFeedURL as the app will carry it
    std::optional<std::string> publicKey; ///< SUPublicEDKey as the app will carry it
    /// The sources start Sparkle's updater.
    bool startsUpdater = false;
    /// Present when the app is sandboxed and misses settings Sparkle needs.
    std::optional<SandboxAdvice> sandboxShortfall;
};

/// The git state recorded with a release; each value none when its git run failed.
struct GitFacts {
    std::optional<std::string> branch;
    std::optional<std::string> commit;
    std::optional<bool> dirty;
};

/// Reading a project failed. `licence` marks Xcode refusing to run before its licence is accepted.
class ProjectReadError final : public Error {
public:
    ProjectReadError(std::string description, bool licence) : Error(std::move(description)), licence(licence) {}
    bool licence;
};

/// Reads a connected project without changing it.
class ProjectReading {
public:
    virtual ~ProjectReading() = default;
    /// Inspects the project's container with its scheme and configuration, building nothing; Xcode's work files
    /// go to `derivedData`. Throws ProjectReadError.
    virtual ProjectFacts inspect(const Project& project, const std::filesystem::path& derivedData,
                                 std::stop_token stop) = 0;
    /// The git state of a folder; never throws.
    virtual GitFacts gitState(const std::filesystem::path& folder) = 0;

protected:
    ProjectReading() = default;
    ProjectReading(const ProjectReading&) = default;
    ProjectReading& operator=(const ProjectReading&) = default;
};

/// Planning or writing the version failed; the description is the user's sentence.
class VersionWriteError final : public Error {
public:
    using Error::Error;
};

/// Writes a release's version and build into the app target's settings, with a backup of every changed file.
class VersionWriting {
public:
    virtual ~VersionWriting() = default;
    /// Works out where the values go and the new file texts, writing nothing. Throws VersionWriteError.
    virtual VersionWriter::Plan plan(const Project& project, const std::string& version, const std::string& build) = 0;
    /// Writes a plan that has files, backing each one up first. Throws VersionWriteError.
    virtual void apply(const VersionWriter::Plan& plan, const std::string& version, const std::string& build,
                       const std::filesystem::path& backupsFolder) = 0;

protected:
    VersionWriting() = default;
    VersionWriting(const VersionWriting&) = default;
    VersionWriting& operator=(const VersionWriting&) = default;
};

} // namespace qm

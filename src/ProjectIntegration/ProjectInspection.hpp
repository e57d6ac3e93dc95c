#pragma once

#include "ProjectIntegration/AppLifecycle.hpp"
#include "ProjectIntegration/AppTargetInfo.hpp"
#include "ProjectIntegration/SandboxInspection.hpp"
#include "ProjectIntegration/SourceLocation.hpp"
#include "ProjectIntegration/SparkleConfiguration.hpp"
#include "ReleaseCore/Records/ContainerKind.hpp"
#include "ReleaseCore/Records/Readiness.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// What reading one Xcode project or workspace yields. Lives only in memory.
struct ProjectInspection {
    std::string containerPath;
    ContainerKind containerKind = ContainerKind::project;
    /// The asked-for scheme first, then the listed ones in their order.
    std::vector<std::string> schemes;
    std::vector<AppTargetInfo> candidates;
    std::optional<AppTargetInfo> app;
    SparkleConfiguration sparkle;
    std::optional<SandboxInspection> sandbox;
    Readiness readiness = Readiness::needsSetup();
    std::vector<std::string> setupReasons;
    std::optional<std::string> instructionsOnlyReason;
    std::vector<std::string> passingChecks;
    std::optional<std::string> generator;
    AppLifecycle lifecycle;
    SourceLocation sourceLocation;
    bool literalVersionsInInfoPlist = false;
    std::optional<std::string> appIconPath;
    std::optional<std::string> appIconSource;
    std::string appIconName = "AppIcon";
    std::optional<bool> gitDirty;

    /// No app was chosen and several candidates were found: the user must pick one.
    bool needsAppChoice() const { return !app && candidates.size() > 1; }
    /// The sandbox keys are the only thing setup still has to add.
    bool onlyNeedsSandboxSettings() const;
    /// The program may add the missing sandbox keys itself.
    bool canAddSandboxSettings() const { return sandbox && !sandbox->missing.empty() && !instructionsOnlyReason; }

    bool operator==(const ProjectInspection&) const = default;
};

} // namespace qm

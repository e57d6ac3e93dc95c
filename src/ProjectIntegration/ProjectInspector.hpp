#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Plist/PlistNode.hpp"
#include "ProjectIntegration/AppLifecycle.hpp"
#include "ProjectIntegration/InspectionError.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/ProjectInspection.hpp"
#include "ProjectIntegration/SchemeChoices.hpp"
#include "ProjectIntegration/SourceLocation.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// Reads a user's Xcode project or workspace without building or changing it: lists schemes and reads build
/// settings through `xcrun xcodebuild`, picks the macOS app target, judges its readiness from the project's own
/// files, reads git state and compiles the app icon. Every tool runs through the runner; nothing is cached, so
/// inspecting twice runs every tool again. A value: copy it freely (the runner must outlive it, unless shared).
class ProjectInspector final {
public:
    /// The text property lists of the project's files are read into (Info.plist, entitlements).
    using Dictionary = PlistNodeDict;

    ProjectInspector(ToolRunning& runner, std::optional<std::string> developerDir = std::nullopt,
                     std::optional<std::string> derivedDataPath = std::nullopt, ToolPaths paths = ToolPaths::standard(),
                     DiagnosticLog log = DiagnosticLog("inspect"));
    /// An inspector whose copies share the runner, for work that may outlive the runner's other owners.
    ProjectInspector(std::shared_ptr<ToolRunning> runner, std::optional<std::string> developerDir,
                     std::optional<std::string> derivedDataPath, ToolPaths paths, DiagnosticLog log);

    /// Where compiled icons are kept (the per-user cache folder by default).
    ProjectInspector& withIconCacheFolder(std::filesystem::path folder);

    const std::optional<std::string>& developerDir() const { return developerDir_; }
    const std::optional<std::string>& derivedDataPath() const { return derivedDataPath_; }

    // Inspection.

    /// Throws InspectionError.
    ProjectInspection inspect(const std::filesystem::path& container, const std::optional<std::string>& scheme,
                              const std::string& configuration, std::stop_token stop = {}) const;
    /// Throws InspectionError.
    SchemeListing listSchemes(const std::filesystem::path& container, std::stop_token stop = {}) const;
    /// The scheme's macOS app target, or none when it builds none or its settings can't be read.
    /// Throws InspectionError (a licence complaint, or xcodebuild couldn't be started).
    std::optional<AppTargetInfo> showBuildSettings(const std::filesystem::path& container, const std::string& scheme,
                                                   const std::string& configuration, std::stop_token stop = {}) const;
    static std::optional<AppTargetInfo> chooseApp(const std::optional<std::string>& scheme,
                                                  const std::vector<AppTargetInfo>& candidates);
    static std::vector<std::string> containerArguments(const std::filesystem::path& container);

    // App targets and scheme choices: the first 12 schemes, read in parallel, always in "Release".

    /// The distinct app targets (by bundle identifier, the earliest-listed scheme wins). Throws InspectionError
    /// only when the listing fails.
    std::vector<AppTargetInfo> appTargets(const std::filesystem::path& container, std::stop_token stop = {}) const;
    /// Throws InspectionError only when the container's listing fails.
    SchemeChoices schemeChoices(const std::filesystem::path& container, const std::filesystem::path& projectFile,
                                const std::string& bundleIdentifier, std::stop_token stop = {}) const;

    // Detection: pure reads of the project's folder and files; none fails.

    static std::string jsonPayload(const std::string& output);
    static std::optional<std::string> projectGenerator(const std::filesystem::path& container);
    static std::optional<std::string> entitlementsPath(const std::map<std::string, std::string>& settings,
                                                       const std::string& sourceRoot);
    static bool infoPlistFlag(std::string_view key, const Dictionary& infoPlist, const AppTargetInfo& app);
    static std::optional<std::string> frameworkVersion(const std::filesystem::path& framework);
    static std::optional<std::string> settingReference(std::string_view value);
    static std::optional<std::string> resolvedSparkleVersion(const std::filesystem::path& container,
                                                             const std::filesystem::path& xcodeproj);
    static SparklePresence sparklePresence(const PBXProj& project, const std::optional<PBXProj::Target>& target,
                                           const AppTargetInfo& app, const std::filesystem::path& container);
    static SandboxInspection sandboxInspection(const AppTargetInfo& app, const Dictionary& infoPlist);
    static SourceLocation sourceLocation(const PBXProj& project, const PBXProj::Target& target,
                                         const std::filesystem::path& sourceRoot);
    static bool startsUpdater(const std::filesystem::path& sourceRoot);
    static std::vector<std::filesystem::path> swiftFiles(const SourceLocation& location, std::size_t limit);
    static AppLifecycle appLifecycle(const SourceLocation& location);
    static std::optional<std::string> appIconPath(const SourceLocation& location,
                                                  const std::filesystem::path& sourceRoot);

    // Readiness evaluation: fills the inspection from the chosen app; never fails.

    static void evaluate(AppTargetInfo app, ProjectInspection& inspection);
    static std::pair<std::optional<std::string>, SettingLocation>
    infoPlistValue(std::string_view key, const Dictionary& infoPlist, const AppTargetInfo& app);
    static std::optional<std::string> sparkleVersion(const std::filesystem::path& container,
                                                     const std::filesystem::path& projectFilePath);

    /// A property-list file's top-level dictionary; empty when it is missing, unreadable or of another shape.
    static Dictionary readDictionary(const std::optional<std::string>& path);

private:
    CommandPlan xcodebuildPlan(std::vector<std::string> arguments, double timeout) const;

    std::shared_ptr<ToolRunning> ownedRunner_;
    ToolRunning* runner_;
    std::optional<std::string> developerDir_;
    std::optional<std::string> derivedDataPath_;
    ToolPaths paths_;
    DiagnosticLog log_;
    std::optional<std::filesystem::path> iconCacheFolder_;
};

} // namespace qm

/*
 * Connects the project inspector, the git reader and the version writer to the interfaces the
 * release stages call. An inspection is cut down to ProjectFacts, with sandbox advice added only
 * when sandbox settings are missing. Inspection and setup errors are rethrown as ProjectReadError
 * and VersionWriteError with their text kept, because those are the types the stages catch.
 */
#include "ReleasePipeline/InspectorProjectReading.hpp"

#include "ProjectIntegration/GitState.hpp"
#include "ProjectIntegration/InspectionError.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/SetupInstructions.hpp"
#include "ProjectIntegration/VersionWriter.hpp"

namespace qm {

ProjectFacts InspectorProjectReading::inspect(const Project& project, const std::filesystem::path& derivedData,
                                              std::stop_token stop) {
    const ProjectInspector inspector(*runner_, project.developerDir, derivedData.string(), tools_,
                                     DiagnosticLog("inspect"));
    try {
        return facts(inspector.inspect(project.containerURL(), project.scheme, project.configuration, stop));
    } catch (const InspectionError& error) {
        // The flag lets the preflight show the Xcode licence problem instead of its general
        // "couldn't read" one.
        throw ProjectReadError(error.what(), error.kind() == InspectionError::Kind::xcodeLicense);
    }
}

GitFacts InspectorProjectReading::gitState(const std::filesystem::path& folder) {
    const GitState state = GitState::read(folder, *runner_);
    return GitFacts{state.branch, state.commit, state.dirty};
}

ProjectFacts InspectorProjectReading::facts(const ProjectInspection& inspection) {
    ProjectFacts facts;
    // Without an app both fields stay unset, and the preflight then stops because it has no bundle
    // identifier.
    if (inspection.app) {
        facts.appBundleIdentifier = inspection.app->bundleIdentifier;
        facts.appScheme = inspection.app->scheme;
    }
    const SparklePresence& presence = inspection.sparkle.presence;
    // A package counts only when the app links its product; a framework, CocoaPods and Carthage count as they are.
    facts.sparklePresent = presence.kind != SparklePresence::Kind::absent &&
                           (presence.kind != SparklePresence::Kind::swiftPackage || presence.linked);
    facts.feedURL = inspection.sparkle.feedURL;
    facts.publicKey = inspection.sparkle.publicKey;
    facts.startsUpdater = inspection.sparkle.startsUpdater;
    // An inspection with no sandbox result, or a satisfied one, leaves the shortfall unset. The
    // preflight stops the release whenever it is set.
    if (inspection.sandbox && !inspection.sandbox->isSatisfied())
        facts.sandboxShortfall = sandboxAdvice(inspection);
    return facts;
}

SandboxAdvice InspectorProjectReading::sandboxAdvice(const ProjectInspection& inspection) {
    SandboxAdvice advice;
    // Callers may pass an inspection without a sandbox result; the missing list then stays empty
    // while the steps are still collected.
    if (inspection.sandbox)
        for (const auto requirement : inspection.sandbox->missing)
            advice.missing.push_back(summary(requirement));
    for (const auto& step : SetupInstructions::sandboxSteps(inspection))
        advice.steps.push_back(step.plainText());
    advice.canAddSettings = inspection.canAddSandboxSettings();
    advice.instructionsOnlyReason = inspection.instructionsOnlyReason;
    return advice;
}

VersionWriter::Plan ProjectVersionWriting::plan(const Project& project, const std::string& version,
                                                const std::string& build) {
    try {
        // Planning is separate from apply so the caller can log undefined settings, or find there
        // is nothing to change, before a write.
        return VersionWriter::plan(project.projectFilePath, project.targetName, version, build);
    } catch (const SetupError& error) {
        throw VersionWriteError(error.what());
    }
}

void ProjectVersionWriting::apply(const VersionWriter::Plan& plan, const std::string& version, const std::string& build,
                                  const std::filesystem::path& backupsFolder) {
    try {
        VersionWriter::apply(plan, ProjectWriter(BackupManager(backupsFolder)), version, build);
    } catch (const SetupError& error) {
        throw VersionWriteError(error.what());
    }
}

} // namespace qm

/*
 * Turns a project's settings into the arguments, environment and working folder of the xcodebuild
 * and xcresulttool calls, without starting a process. The archive plan writes the archive that the
 * export plan reads, so both need the same path, and the export also needs a file holding the text
 * from exportOptions. Likewise, buildResults reads the result bundle whose path was given to
 * archive or checkBuild. The plans share nothing but the tool paths, so they can be made in any
 * order as long as they run in that one.
 */
#include "BuildEngine/BuildPlans.hpp"

#include "Platform/Plist/PlistSerialization.hpp"

namespace qm {

namespace {

void append(std::vector<std::string>& to, std::initializer_list<std::string> items) {
    to.insert(to.end(), items.begin(), items.end());
}

void appendAdHocOverrides(std::vector<std::string>& to) {
    for (std::string_view o : BuildPlans::adHocSigningOverrides)
        to.emplace_back(o);
}

} // namespace

std::vector<std::string> BuildPlans::containerArguments(const Project& project) {
    return {project.containerKind == ContainerKind::workspace ? "-workspace" : "-project", project.containerPath};
}

// Without a developer folder the variable is left out entirely, rather than set to an empty path.
std::map<std::string, std::string> BuildPlans::developerEnvironment(const Project& project) {
    if (!project.developerDir)
        return {};
    return {{"DEVELOPER_DIR", *project.developerDir}};
}

std::string BuildPlans::exportOptions(const Project& project) {
    PlistDict options{
        {"method", "developer-id"},
        {"destination", "export"},
        {"signingStyle", project.signing.mode == SigningMode::xcodeManaged ? "automatic" : "manual"},
    };
    // The project's own team wins over the team of its identity; with neither, the options carry
    // no teamID at all.
    const auto& identity = project.signing.identity;
    if (project.teamID)
        options["teamID"] = *project.teamID;
    else if (identity)
        options["teamID"] = identity->teamID;
    // The certificate is named by its hash, never by its common name, and only for manual signing.
    if (project.signing.mode == SigningMode::localIdentity && identity)
        options["signingCertificate"] = identity->sha1;
    // A failed serialization reaches the caller only as empty text, so that has to be checked
    // before the options file is written.
    try {
        return PlistSerialization::xml(PlistValue(std::move(options)));
    } catch (const Error&) {
        return {};
    }
}

CommandPlan BuildPlans::archive(const Project& project, const std::filesystem::path& archive,
                                const std::filesystem::path& resultBundle, const std::filesystem::path& derivedData,
                                const std::string& version, const std::string& build, bool adHoc) const {
    // The program that runs is xcrun, so the tool it looks up has to be the first argument.
    std::vector<std::string> args{"xcodebuild", "archive"};
    for (auto& a : containerArguments(project))
        args.push_back(std::move(a));
    append(args, {"-scheme", project.scheme, "-configuration", project.configuration, "-destination",
                  "generic/platform=macOS", "-archivePath", archive.string(), "-resultBundlePath",
                  resultBundle.string(), "-derivedDataPath", derivedData.string()});
    // Provisioning updates belong to Xcode-managed signing, and only when the archive signs for real.
    if (project.signing.mode == SigningMode::xcodeManaged && !adHoc)
        args.emplace_back("-allowProvisioningUpdates");
    // Settings given as NAME=value on the command line take precedence over the project's own, so
    // version 1.2 with build 7 is stamped in without touching the project files.
    append(args, {"MARKETING_VERSION=" + version, "CURRENT_PROJECT_VERSION=" + build});
    if (adHoc)
        appendAdHocOverrides(args);
    return CommandPlan{tools_.xcrun(), std::move(args), developerEnvironment(project),
                       project.projectDirectory().string(), std::nullopt};
}

// Works from the finished archive, so it names no container, scheme or working folder; signing
// choices come from the options file.
CommandPlan BuildPlans::exportArchive(const Project& project, const std::filesystem::path& archive,
                                      const std::filesystem::path& exportFolder,
                                      const std::filesystem::path& exportOptionsFile) const {
    std::vector<std::string> args{
        "xcodebuild",  "-exportArchive",      "-archivePath",        archive.string(),
        "-exportPath", exportFolder.string(), "-exportOptionsPlist", exportOptionsFile.string()};
    if (project.signing.mode == SigningMode::xcodeManaged)
        args.emplace_back("-allowProvisioningUpdates");
    return CommandPlan{tools_.xcrun(), std::move(args), developerEnvironment(project), std::nullopt, std::nullopt};
}

// Mirrors the archive call but sets no version and never allows provisioning updates, because the
// ad hoc overrides apply whatever signing mode the project has.
CommandPlan BuildPlans::checkBuild(const Project& project, const std::filesystem::path& derivedData,
                                   const std::filesystem::path& resultBundle) const {
    std::vector<std::string> args{"xcodebuild", "build"};
    for (auto& a : containerArguments(project))
        args.push_back(std::move(a));
    append(args, {"-scheme", project.scheme, "-configuration", project.configuration, "-destination",
                  "generic/platform=macOS", "-derivedDataPath", derivedData.string(), "-resultBundlePath",
                  resultBundle.string()});
    appendAdHocOverrides(args);
    return CommandPlan{tools_.xcrun(), std::move(args), developerEnvironment(project),
                       project.projectDirectory().string(), std::nullopt};
}

// The one plan with a time limit. It takes no project, which is why its environment is empty.
CommandPlan BuildPlans::buildResults(const std::filesystem::path& resultBundle) const {
    return CommandPlan{tools_.xcrun(),
                       {"xcresulttool", "get", "build-results", "--path", resultBundle.string()},
                       {},
                       std::nullopt,
                       buildResultsTimeout};
}

} // namespace qm

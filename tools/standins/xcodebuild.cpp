// Stand-in for xcodebuild, answering from the project files the way Xcode would.
//   -version                      the Xcode version and build lines
//   -checkFirstLaunchStatus       exits 0 when the licence is accepted and the first launch is done
//   -list [-json]                 a project's targets, configurations and schemes, or a workspace's schemes
//   -showBuildSettings [-json]    the settings of each target the scheme builds
//   archive | build               makes and signs the scheme's app (xcodebuild/BuildActions.hpp)
//   -exportArchive                copies an archive's app and signs it for distribution
// Containers come from -project or -workspace (else the one project in the current folder). Schemes are the
// shared ones in xcshareddata/xcschemes, else one per target. All refuse when no usable Xcode is there.

#include "support/XcodeStandin.hpp"
#include "xcodebuild/BuildActions.hpp"

#include "Platform/Json/Json.hpp"
#include "ProjectIntegration/BuildSettingsResolver.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/XcodeContainer.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qm::standins;
using qm::json::Json;

// Also the result of -checkFirstLaunchStatus while the first launch is pending.
constexpr int licenseExitCode = 69;
constexpr int usageExitCode = 64;
constexpr int failureExitCode = 65;
// For a project or workspace that isn't there; a missing Xcode gives 1 instead (see missingXcode).
constexpr int missingExitCode = 66;
constexpr int unreadableExitCode = 74;

int missingXcode(const fs::path& developerDir) {
    std::cerr << "xcode-select: error: tool 'xcodebuild' requires Xcode, but active developer directory '"
              << developerDir.string() << "' is a command line tools instance\n";
    return 1;
}

int licenseNotAccepted() {
    std::cerr << "You have not agreed to the Xcode license agreements. Please run 'sudo xcodebuild -license' from "
                 "within a Terminal window to review and agree to the Xcode and Apple SDKs license.\n";
    return licenseExitCode;
}

// For a malformed command line: prints the reason and then the whole usage text. A well-formed
// request that can't be met goes through fail, which prints the message alone.
int usage(const std::string& what) {
    std::cerr << "xcodebuild: error: " << what << "\n"
              << "Usage: xcodebuild -version\n"
                 "       xcodebuild -checkFirstLaunchStatus\n"
                 "       xcodebuild -list [-json] [-project <name> | -workspace <name>]\n"
                 "       xcodebuild -showBuildSettings [-json] [-project <name> | -workspace <name> -scheme <name>] "
                 "[-configuration <name>] [-destination <specifier>] [-derivedDataPath <path>] [<setting>=<value>]...\n"
                 "       xcodebuild archive|build [-project <name> | -workspace <name>] -scheme <name> "
                 "[-configuration <name>] [-archivePath <path>] [-resultBundlePath <path>] "
                 "[-derivedDataPath <path>] [<setting>=<value>]...\n"
                 "       xcodebuild -exportArchive -archivePath <path> -exportPath <path> -exportOptionsPlist <path>\n";
    return usageExitCode;
}

int fail(const std::string& message, int code) {
    std::cerr << "xcodebuild: error: " << message << "\n";
    return code;
}

// The command line as main's loop collects it. Output, archive and derived data paths are made
// absolute while parsing; project and workspace stay as typed, so that messages can quote them. An
// option given twice keeps its last value.
struct Arguments {
    std::string action;
    bool json = false;
    std::optional<fs::path> project;
    std::optional<fs::path> workspace;
    std::optional<std::string> scheme;
    std::optional<std::string> configuration;
    std::optional<fs::path> derivedDataPath;
    std::map<std::string, std::string> overrides;
    std::optional<fs::path> archivePath;
    std::optional<fs::path> resultBundlePath;
    std::optional<fs::path> exportPath;
    std::optional<fs::path> exportOptionsPlist;
};

// Tells a NAME=value override from a mistyped option: "CODE_SIGN_STYLE" passes, while "-foo" fails
// on its dash and "2X" on its digit. The casts are needed because isalpha and isalnum are
// undefined for negative char values.
bool isSettingName(const std::string& name) {
    return !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) != 0 || name[0] == '_') &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

// Splits each entry at its first "=", so "A=b=c" becomes A with the value "b=c". Entries without
// "=" are skipped, and of two entries with one name the first stays, since emplace doesn't
// overwrite.
std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        if (const auto eq = entry.find('='); eq != std::string::npos)
            out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return out;
}

// Normalises the text of the path only, so it also works for an output folder that doesn't exist
// yet: "out/../x" under /w becomes /w/x. Symbolic links are not resolved. If the current folder
// can't be found, the path comes back as given.
fs::path absolutePath(const fs::path& path) {
    std::error_code ec;
    auto out = fs::absolute(path, ec);
    return ec ? path : out.lexically_normal();
}

/// Xcode's own way of naming an unreadable project.
int unreadableProject(const fs::path& project) {
    return fail("Unable to read project '" + project.filename().string() + "'.\n\tReason: The project ‘" +
                    project.stem().string() +
                    "’ is damaged and cannot be opened. Examine the project file for invalid edits or unresolved "
                    "source control conflicts.",
                unreadableExitCode);
}

void printJson(const Json& json) {
    std::cout << json.dump(2) << "\n";
}

/// A project of the container that can't be read, named as Xcode names it; other failures as the container's.
int unreadableContainer(const qm::XcodeContainerError& error, const qm::XcodeContainer& container) {
    if (error.project())
        return unreadableProject(*error.project());
    return fail("Unable to read workspace '" + container.path().filename().string() + "'. " + error.what(),
                unreadableExitCode);
}

// Schemes come from the container for both kinds; a project is then also loaded for its targets
// and configurations. Everything is gathered before the first line is printed, so a failure leaves
// standard output empty.
int list(const qm::XcodeContainer& container, bool json) {
    std::vector<std::string> schemes;
    try {
        for (const auto& s : container.schemes())
            schemes.push_back(s.name);
    } catch (const qm::XcodeContainerError& error) {
        return unreadableContainer(error, container);
    }
    if (container.kind() == qm::ContainerKind::workspace) {
        if (json) {
            printJson({{"workspace", {{"name", container.name()}, {"schemes", schemes}}}});
        } else {
            std::cout << "Information about workspace \"" << container.name() << "\":\n    Schemes:\n";
            for (const auto& s : schemes)
                std::cout << "        " << s << "\n";
        }
        return 0;
    }
    // Optional so that it can be filled inside the try block and used after it.
    std::optional<qm::PBXProj> project;
    try {
        project = qm::PBXProj::load(container.path() / "project.pbxproj");
    } catch (const qm::PBXProjError&) {
        return unreadableProject(container.path());
    }
    std::vector<std::string> targets, configurations;
    for (const auto& t : project->targets())
        targets.push_back(t.name);
    for (const auto& c : project->projectBuildConfigurations())
        configurations.push_back(c.name);
    if (json) {
        printJson({{"project",
                    {{"configurations", configurations},
                     {"name", container.name()},
                     {"schemes", schemes},
                     {"targets", targets}}}});
        return 0;
    }
    std::cout << "Information about project \"" << container.name() << "\":\n    Targets:\n";
    for (const auto& t : targets)
        std::cout << "        " << t << "\n";
    std::cout << "\n    Build Configurations:\n";
    for (const auto& c : configurations)
        std::cout << "        " << c << "\n";
    // This fixed text states the default that showBuildSettings applies without a scheme; change
    // both together.
    std::cout << "\n    If no build configuration is specified and -scheme is not passed then \"Release\" is used.\n"
                 "\n    Schemes:\n";
    for (const auto& s : schemes)
        std::cout << "        " << s << "\n";
    return 0;
}

// With a scheme, reports every target the scheme builds, in Debug by default; without one, the
// project's first target, in Release by default. The resolver gets the configuration name as it
// is, with no check here that the project has it.
int showBuildSettings(const qm::XcodeContainer& container, const Arguments& args) {
    std::vector<qm::XcodeContainer::Buildable> buildables;
    std::string configuration = args.configuration.value_or("");
    if (args.scheme) {
        std::vector<qm::XcodeContainer::Scheme> schemes;
        try {
            schemes = container.schemes();
        } catch (const qm::XcodeContainerError& error) {
            return unreadableContainer(error, container);
        }
        // The name must match exactly, including upper and lower case.
        auto it = std::find_if(schemes.begin(), schemes.end(), [&](const auto& s) { return s.name == *args.scheme; });
        if (it == schemes.end()) {
            const std::string kind = container.kind() == qm::ContainerKind::workspace ? "workspace" : "project";
            return fail("The " + kind + " named \"" + container.name() + "\" does not contain a scheme named \"" +
                            *args.scheme +
                            "\". The \"-list\" option can be used to find the names of the schemes in the " + kind +
                            ".",
                        failureExitCode);
        }
        buildables = it->buildables;
        // A scheme builds for running in Debug unless told otherwise.
        if (configuration.empty())
            configuration = "Debug";
    } else {
        // A workspace has no targets of its own to fall back on, so it needs a scheme.
        if (container.kind() == qm::ContainerKind::workspace)
            return fail("If you specify a workspace then you must also specify a scheme. Use -list to see the schemes "
                        "in this workspace.",
                        usageExitCode);
        try {
            const auto project = qm::PBXProj::load(container.path() / "project.pbxproj");
            const auto targets = project.targets();
            // A project without targets leaves the list empty, which prints an empty array or no
            // text and still exits with 0.
            if (!targets.empty())
                buildables.push_back({container.path(), targets.front().name});
        } catch (const qm::PBXProjError&) {
            return unreadableProject(container.path());
        }
        if (configuration.empty())
            configuration = "Release";
    }

    // Both output forms are built in the loop and one is printed at the end, so an unreadable
    // project later in the list doesn't leave half an answer on standard output.
    Json entries = Json::array();
    std::string text;
    const auto environment = processEnvironment();
    for (const auto& buildable : buildables) {
        // Loaded for each buildable, because each names its own project and the targets of a
        // workspace's scheme can lie in different ones.
        std::optional<qm::PBXProj> project;
        try {
            project = qm::PBXProj::load(buildable.project / "project.pbxproj");
        } catch (const qm::PBXProjError&) {
            return unreadableProject(buildable.project);
        }
        const auto target = project->target(buildable.targetName);
        // A scheme can still name a target that its project no longer has; that one is skipped and
        // the others are reported.
        if (!target)
            continue;
        const qm::BuildSettingsResolver::Context context{absolutePath(buildable.project), configuration,
                                                         args.derivedDataPath, args.overrides, environment};
        const auto settings = qm::BuildSettingsResolver::resolve(*project, *target, context);
        entries.push_back({{"action", "build"}, {"buildSettings", settings}, {"target", target->name}});
        text += "Build settings for action build and target " + target->name + ":\n";
        for (const auto& [name, value] : settings)
            text += "    " + name + " = " + value + "\n";
        text += "\n";
    }
    if (args.json)
        printJson(entries);
    else
        std::cout << text;
    return 0;
}

} // namespace

// Works in stages whose order decides which error is reported: parse the arguments, check the
// state of Xcode, serve the actions that need no container, then find and open the container for
// the rest. A malformed command line is thus reported even when Xcode is missing.
int main(int argc, char** argv) {
    if (argc < 2)
        return usage("No action given.");
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so call it once per option. None when the
        // option is the last word. The next word is taken whatever it looks like: "-scheme -json"
        // names a scheme "-json".
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            (void)option;
            return std::string(argv[++i]);
        };
        if (a == "-version" || a == "-checkFirstLaunchStatus" || a == "-list" || a == "-showBuildSettings" ||
            a == "archive" || a == "build" || a == "-exportArchive") {
            // Refuses a repeated action too, even when both words are the same.
            if (!args.action.empty())
                return usage("Only one action may be given.");
            args.action = a;
        } else if (a == "-json") {
            args.json = true;
        } else if (a == "-allowProvisioningUpdates" || a == "-quiet") {
            // Accepted as Xcode accepts them; nothing to provision here.
        } else if (a == "-archivePath" || a == "-resultBundlePath" || a == "-exportPath" ||
                   a == "-exportOptionsPlist") {
            // The conditional below yields the chosen member itself, which works because all four
            // have the same type; the assignment then sets that member. The last branch stands for
            // -exportOptionsPlist, so an option added to the condition above needs its own branch.
            const auto v = value(a.c_str());
            if (!v)
                return usage("Option '" + a + "' requires an argument.");
            (a == "-archivePath"        ? args.archivePath
             : a == "-resultBundlePath" ? args.resultBundlePath
             : a == "-exportPath"       ? args.exportPath
                                        : args.exportOptionsPlist) = absolutePath(*v);
        } else if (a == "-project" || a == "-workspace" || a == "-scheme" || a == "-configuration" ||
                   a == "-destination" || a == "-derivedDataPath" || a == "-sdk" || a == "-arch") {
            // The values of -destination, -sdk and -arch are read and then dropped. They still
            // have to be consumed here, or the next round would take them for unknown options.
            const auto v = value(a.c_str());
            if (!v)
                return usage("Option '" + a + "' requires an argument.");
            if (a == "-project")
                args.project = *v;
            else if (a == "-workspace")
                args.workspace = *v;
            else if (a == "-scheme")
                args.scheme = *v;
            else if (a == "-configuration")
                args.configuration = *v;
            else if (a == "-derivedDataPath")
                args.derivedDataPath = absolutePath(*v);
        } else if (const auto eq = a.find('='); eq != std::string::npos && isSettingName(a.substr(0, eq))) {
            // Everything after the first "=" is the value: "FLAGS=-DX=1" sets FLAGS to "-DX=1",
            // and "FLAGS=" sets it to an empty text. A later override of the same name wins.
            args.overrides[a.substr(0, eq)] = a.substr(eq + 1);
        } else {
            return usage("Unknown action or option '" + a + "'.");
        }
    }
    if (args.action.empty())
        return usage("No action given.");
    // These two stand alone: "-version -json" has an argc of 3 and is refused.
    if ((args.action == "-version" || args.action == "-checkFirstLaunchStatus") && argc != 2)
        return usage("This action is not available here.");

    const auto developerDir = standinDeveloperDir();
    const XcodeState state = standinXcodeState(developerDir);
    // A missing Xcode and an unaccepted licence stop every action, even -version. A pending first
    // launch doesn't: in this function only -checkFirstLaunchStatus looks at it.
    if (state == XcodeState::missing)
        return missingXcode(developerDir);
    if (state == XcodeState::licensePending)
        return licenseNotAccepted();

    if (args.action == "-version") {
        std::cout << "Xcode " << standinXcodeVersion() << "\n"
                  << "Build version " << standinXcodeBuild() << "\n";
        return 0;
    }
    if (args.action == "-checkFirstLaunchStatus")
        // The first launch installs Xcode's extra components; until then this check fails without a word.
        return state == XcodeState::firstLaunchPending ? licenseExitCode : 0;

    // Works from the archive alone, so it comes before the container lookup and needs no project
    // in the current folder.
    if (args.action == "-exportArchive") {
        if (!args.archivePath || !args.exportPath || !args.exportOptionsPlist)
            return usage("-exportArchive requires -archivePath, -exportPath and -exportOptionsPlist.");
        return qm::standins::exportArchive(*args.archivePath, *args.exportPath, *args.exportOptionsPlist);
    }
    // Checked before the lookup, so a forgotten scheme is reported whether or not a project is
    // found. The build request below relies on this when it dereferences args.scheme.
    if ((args.action == "archive" || args.action == "build") && !args.scheme)
        return fail("The " + args.action + " action requires that a scheme is specified with -scheme.", usageExitCode);

    if (args.project && args.workspace)
        return usage("Cannot specify both a project and a workspace.");
    fs::path containerPath;
    if (args.workspace) {
        containerPath = *args.workspace;
    } else if (args.project) {
        containerPath = *args.project;
    } else {
        // Looks only for projects; a workspace in the folder has to be named with -workspace. A
        // folder that can't be listed yields no entries and ends in the "does not contain"
        // message.
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(fs::current_path(ec), ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".xcodeproj")
                found.push_back(it->path().filename());
        if (found.empty())
            return fail("The directory " + fs::current_path(ec).string() +
                            " does not contain an Xcode project, workspace or package.",
                        missingExitCode);
        // The order of a directory listing is unspecified, so picking one of several would not be
        // repeatable.
        if (found.size() > 1)
            return fail("The directory " + fs::current_path(ec).string() +
                            " contains multiple projects. Specify which one to use with -project.",
                        usageExitCode);
        containerPath = found.front();
    }
    std::optional<qm::XcodeContainer> container;
    try {
        container = qm::XcodeContainer::open(absolutePath(containerPath));
    } catch (const qm::XcodeContainerError& e) {
        // Existence is tested only after opening has failed, to choose the message and the code:
        // 66 when nothing is there, 74 when something is there but can't be read.
        std::error_code ec;
        if (!fs::exists(containerPath, ec))
            return fail("'" + containerPath.string() + "' does not exist.", missingExitCode);
        return fail("Unable to read workspace '" + containerPath.filename().string() + "'. " + e.what(),
                    unreadableExitCode);
    }
    if (args.action == "-list")
        return list(*container, args.json);
    if (args.action == "archive" || args.action == "build") {
        // The fields are filled by position, so their order must match BuildRequest. The first is
        // true for archive and false for build. The configuration is handed on as given, possibly
        // none, without the Debug or Release default that showBuildSettings applies.
        qm::standins::BuildRequest request{args.action == "archive", *container,           *args.scheme,
                                           args.configuration,       args.derivedDataPath, args.archivePath,
                                           args.resultBundlePath,    args.overrides,       processEnvironment()};
        try {
            // The build's own result becomes the exit code. Container errors that surface during
            // the build are reported in the same words as for -list.
            return qm::standins::runBuild(request);
        } catch (const qm::XcodeContainerError& error) {
            return unreadableContainer(error, *container);
        }
    }
    // Every other action has returned by now, so only -showBuildSettings is left. A new action
    // needs its own branch above, or it would end up here.
    return showBuildSettings(*container, args);
}

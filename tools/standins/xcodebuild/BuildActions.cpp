/*
 * Builds, archives and exports an app bundle from an Xcode project, writing the files itself and
 * leaving only code signing to a sibling codesign tool. A build picks the scheme's app target,
 * resolves its settings into one map that nearly every helper reads, scans the sources for error
 * directives, then lays out the bundle and signs it last. An archive takes the same path but puts
 * the app under Products/Applications and adds an Info.plist at the archive root. Export starts
 * from such an archive: it copies the app out and signs the copy again with a distribution
 * certificate, keeping its entitlements.
 */
#include "xcodebuild/BuildActions.hpp"

#include "support/CodeSignatureManifest.hpp"
#include "support/MachOWriter.hpp"
#include "support/ResultBundle.hpp"
#include "support/XcodeStandin.hpp"

#include "BuildEngine/KeychainSigningIdentities.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "ProjectIntegration/BuildSettingsResolver.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ReleaseCore/Records/Constants.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <sstream>

// Declared by hand because no included header is relied on for it; runSibling passes it on so the
// child tool sees the same environment.
extern char** environ;

namespace qm::standins {

namespace {

namespace fs = std::filesystem;
using Settings = std::map<std::string, std::string>;

// Returned for an unknown scheme and through failBuild. An archive request without an archive path
// returns 64 instead.
constexpr int failureExitCode = 65;
constexpr int exportFailureExitCode = 70;

// A setting that is present but empty counts as unset, so PRODUCT_NAME = "" yields the fallback
// just as a missing key does. Callers can therefore test the result with empty() alone.
std::string setting(const Settings& settings, const std::string& name, const std::string& fallback = {}) {
    auto it = settings.find(name);
    return it == settings.end() || it->second.empty() ? fallback : it->second;
}

// Only these three exact spellings switch something on. An unset setting, "Yes" or "1" reads as
// off.
bool isYes(const Settings& settings, const std::string& name) {
    const std::string value = setting(settings, name);
    return value == "YES" || value == "yes" || value == "true";
}

// Without SRCROOT a relative path stays relative, and so resolves against the working directory of
// the process.
fs::path underSourceRoot(const Settings& settings, const std::string& path) {
    const fs::path p(path);
    return p.is_absolute() ? p : fs::path(setting(settings, "SRCROOT")) / p;
}

/// Runs a sibling stand-in with its output passed through; gives its exit code.
int runSibling(const std::string& tool, const std::vector<std::string>& arguments) {
    // The tool is looked for beside this executable, not on PATH, so a system tool of the same
    // name is not picked up.
    const std::string path = (ownExecutable().parent_path() / tool).string();
    std::vector<std::string> all{path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // argv holds pointers into the strings of the vector above, so that vector must be complete
    // before this loop and must outlive the spawn. Adding to it later could move the strings and
    // leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The null file actions let the child inherit stdout and stderr, which is how its output
    // passes through. A tool that cannot be started gives 127, the shell's code for command not
    // found.
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 127;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code. It is reported as 128, so callers that test for
    // non-zero still see a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

/// Every string in a property list with build settings substituted, as Xcode processes Info.plist files.
PlistValue expanded(const PlistValue& value, const Settings& settings) {
    if (const auto* text = value.string())
        return PlistValue(BuildSettingsResolver::expand(*text, settings));
    if (const auto* array = value.array()) {
        PlistArray out;
        for (const auto& item : *array)
            out.push_back(expanded(item, settings));
        return out;
    }
    // Only values are expanded, at any depth; dictionary keys stay as written. Numbers, booleans
    // and other non-text values fall through to the last line unchanged.
    if (const auto* dict = value.dict()) {
        PlistDict out;
        for (const auto& [key, item] : *dict)
            out.emplace(key, expanded(item, settings));
        return out;
    }
    return value;
}

// Builds the app's Info.plist in layers where the first writer of a key wins: the project's own
// file, then INFOPLIST_KEY_ settings, then defaults from build settings. runBuild calls it for the
// bundle and again for the archive record, so both carry the same identifier and versions.
PlistDict infoPlist(const Settings& settings) {
    PlistDict info;
    if (const std::string file = setting(settings, "INFOPLIST_FILE"); !file.empty()) {
        if (auto read = PlistSerialization::readFile(underSourceRoot(settings, file)); read.dict())
            info = *read.dict();
    }
    const bool generate = isYes(settings, "GENERATE_INFOPLIST_FILE");
    // The prefix is 14 characters long, so INFOPLIST_KEY_LSUIElement = YES adds the key
    // LSUIElement with the text YES, unless the file already has that key.
    if (generate)
        for (const auto& [name, value] : settings)
            if (name.starts_with("INFOPLIST_KEY_") && !info.contains(name.substr(14)))
                info.emplace(name.substr(14), value);
    // Skipping empty values leaves a key out when its setting is missing, rather than writing it
    // with an empty string.
    const auto fill = [&](const std::string& key, const std::string& value) {
        if (!info.contains(key) && !value.empty())
            info.emplace(key, value);
    };
    fill("CFBundleIdentifier", setting(settings, "PRODUCT_BUNDLE_IDENTIFIER"));
    fill("CFBundleExecutable", setting(settings, "EXECUTABLE_NAME"));
    fill("CFBundleName", setting(settings, "PRODUCT_NAME"));
    fill("CFBundlePackageType", "APPL");
    fill("CFBundleInfoDictionaryVersion", "6.0");
    fill("CFBundleDevelopmentRegion", setting(settings, "DEVELOPMENT_LANGUAGE", "en"));
    // Version keys come from settings only when generation is on. Otherwise the project's file has
    // to supply them, or they are absent here and in the archive record.
    if (generate) {
        fill("CFBundleShortVersionString", setting(settings, "MARKETING_VERSION"));
        fill("CFBundleVersion", setting(settings, "CURRENT_PROJECT_VERSION"));
    }
    fill("LSMinimumSystemVersion", setting(settings, "MACOSX_DEPLOYMENT_TARGET"));
    // Expansion comes last so that references such as $(PRODUCT_NAME) are replaced whichever layer
    // they came from. A dictionary always expands to a dictionary, so the std::get cannot fail.
    return std::get<PlistDict>(expanded(PlistValue(std::move(info)), settings).value);
}

// Turns ARCHS into the slices of the executable. When unset, a plain build gets arm64 alone and an
// archive gets both arm64 and x86_64. Names that machO::architecture doesn't know are dropped, and
// if none remain the result is arm64, so the list is never empty.
std::vector<machO::Architecture> architectures(const Settings& settings, bool archive) {
    std::string names = setting(settings, "ARCHS", archive ? "arm64 x86_64" : "arm64");
    // ARCHS_STANDARD can arrive here unexpanded, and as a literal word it would match no
    // architecture.
    if (names == "$(ARCHS_STANDARD)" || names.empty())
        names = "arm64 x86_64";
    std::vector<machO::Architecture> out;
    std::istringstream words(names);
    for (std::string name; words >> name;)
        if (auto arch = machO::architecture(name))
            out.push_back(*arch);
    if (out.empty())
        out.push_back(machO::arm64);
    return out;
}

// Creates missing parent folders, so callers can write into a bundle in any order. The mode is set
// after the write and does not depend on the process umask; executables must ask for 0755
// themselves.
void writeFile(const fs::path& file, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(file.parent_path());
    files::writeAtomically(file, bytes);
    fs::permissions(file, mode);
}

/// Sparkle.framework in its versioned layout with real links, as the package's binary target ships it.
void writeSparkle(const fs::path& framework, const std::string& version) {
    const fs::path b = framework / "Versions" / "B";
    const auto universal = machO::executable({machO::x86_64, machO::arm64});
    writeFile(b / "Sparkle", universal, fs::perms(0755));
    writeFile(b / "Autoupdate", universal, fs::perms(0755));
    writeFile(b / "Resources" / "Info.plist",
              PlistSerialization::xml(PlistDict{{"CFBundleIdentifier", "org.sparkle-project.Sparkle"},
                                                {"CFBundleShortVersionString", version},
                                                {"CFBundleVersion", version}}));
    for (const std::string service : {"Downloader", "Installer"}) {
        const fs::path contents = b / "XPCServices" / (service + ".xpc") / "Contents";
        writeFile(contents / "Info.plist",
                  PlistSerialization::xml(PlistDict{{"CFBundleIdentifier", "org.sparkle-project." + service},
                                                    {"CFBundleExecutable", service}}));
        writeFile(contents / "MacOS" / service, universal, fs::perms(0755));
    }
    // The link targets are relative, so the framework still works after the app is copied or
    // moved, as exportArchive does. Creating a link throws if one is already there, so this
    // function needs a framework folder that doesn't exist yet; runBuild ensures that by deleting
    // the old app first.
    fs::create_directory_symlink("B", framework / "Versions" / "Current");
    fs::create_symlink("Versions/Current/Sparkle", framework / "Sparkle");
    fs::create_symlink("Versions/Current/Autoupdate", framework / "Autoupdate");
    fs::create_directory_symlink("Versions/Current/Resources", framework / "Resources");
    fs::create_directory_symlink("Versions/Current/XPCServices", framework / "XPCServices");
}

/// The Sparkle version the project builds with when it links the package: the pinned one, else the minimum.
std::optional<std::string> linkedSparkle(const PBXProj& project, const PBXProj::Target& target,
                                         const fs::path& container, const fs::path& xcodeproj) {
    // The first product named Sparkle decides. With a pin of 2.6.4 and a minimum of 2.5.0 the
    // result is 2.6.4; without the pin it is 2.5.0; with neither it is the constant. No such
    // product gives nullopt, and runBuild then writes no Sparkle.framework.
    for (const auto& dependency : project.productDependencies(target)) {
        if (dependency.productName != "Sparkle")
            continue;
        if (auto pinned = ProjectInspector::resolvedSparkleVersion(container, xcodeproj))
            return pinned;
        for (const auto& package : project.remotePackages())
            if (dependency.packageID == package.id && package.minimumVersion)
                return package.minimumVersion;
        return std::string(Constants::sparklePackageVersion);
    }
    return std::nullopt;
}

/// The frameworks an "Embed Frameworks" phase (a copy phase into the bundle's Frameworks folder) puts into the app,
/// copied as they lie in the project, links kept.
void embedFrameworks(const PBXProj& project, const PBXProj::Target& target, const fs::path& projectDir,
                     const fs::path& frameworks) {
    constexpr const char* frameworksFolder = "10"; // Xcode's destination code for Contents/Frameworks
    // Computed once and handed to each fileURL call, so the group tree isn't walked again for
    // every file.
    const auto parents = project.groupParents();
    for (const auto& phaseID : target.buildPhaseIDs) {
        const auto* phase = project.object(phaseID);
        if (phase == nullptr || PBXProj::textAttribute(*phase, "isa") != "PBXCopyFilesBuildPhase" ||
            PBXProj::textAttribute(*phase, "dstSubfolderSpec") != frameworksFolder)
            continue;
        for (const auto& id : project.sourceFileReferenceIDs(phaseID)) {
            const auto source = project.fileURL(id, projectDir, &parents);
            // References that can't be resolved, aren't frameworks or don't exist on disk are
            // skipped without failing the build.
            if (!source || source->extension() != ".framework" || !fs::is_directory(*source))
                continue;
            fs::create_directories(frameworks);
            // Clears a framework of the same name, including a Sparkle.framework that writeSparkle
            // has just made, so the project's own copy replaces it. Copying over existing files or
            // links would throw.
            fs::remove_all(frameworks / source->filename());
            fs::copy(*source, frameworks / source->filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
    }
}

/// The target's source files: its sources phase and the folders Xcode keeps in sync with it.
std::vector<fs::path> sourceFiles(const PBXProj& project, const PBXProj::Target& target, const fs::path& projectDir) {
    std::vector<fs::path> out;
    const auto parents = project.groupParents();
    if (auto phase = project.buildPhaseID(target, "PBXSourcesBuildPhase"))
        for (const auto& id : project.sourceFileReferenceIDs(*phase))
            if (auto file = project.fileURL(id, projectDir, &parents))
                out.push_back(*file);
    // A synchronized folder has no list of files in the project, so its contents are read from
    // disk. Only .swift and .m files count here, while the sources phase is taken as listed.
    for (const auto& [id, path] : project.synchronizedFolderPaths(target)) {
        const auto folder = project.fileURL(id, projectDir, &parents).value_or(projectDir / path);
        std::error_code ec;
        std::vector<fs::path> found;
        // Errors go into ec, so a folder that is missing or can't be opened adds no files instead
        // of throwing.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && (it->path().extension() == ".swift" || it->path().extension() == ".m"))
                found.push_back(it->path());
        // Directory order is unspecified; sorting keeps the order of reported errors stable from
        // run to run.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

/// The `#error("…")` lines of the sources, as compiler errors.
std::vector<ResultIssue> compileErrors(const std::vector<fs::path>& sources, const std::string& targetName) {
    std::vector<ResultIssue> issues;
    for (const auto& file : sources) {
        // A source the project lists but that isn't on disk yields no text and is passed over.
        const auto text = files::readIfPresent(file);
        if (!text)
            continue;
        std::istringstream lines(*text);
        // Counts from zero, and failBuild adds one when printing: a directive on the third line is
        // stored as 2 and shown as 3.
        std::int64_t number = 0;
        for (std::string line; std::getline(lines, line); ++number) {
            // The directive must be the first thing on its line after blanks, so a line such as //
            // #error("x") doesn't count.
            const auto start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, 7, "#error(") != 0)
                continue;
            // The message runs from the first quote to the last, so quotes inside it are kept.
            // With no quote, or just one, the fixed text is used.
            const auto open = line.find('"', start);
            const auto close = line.rfind('"');
            ResultIssue issue;
            issue.message = open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1)
                                                                      : "#error directive";
            issue.file = file.string();
            issue.startingLine = number;
            issue.targetName = targetName;
            issues.push_back(issue);
        }
    }
    return issues;
}

/// The identity a build signs with: "-" as it is, a certificate's SHA-1 or full name as it is, and a generic
/// name such as "Apple Development" as the team's certificate of that kind.
std::string signingIdentity(const Settings& settings) {
    const std::string identity = setting(settings, "CODE_SIGN_IDENTITY", "Apple Development");
    // A colon marks a full certificate name, and 40 hex digits mark a SHA-1. Anything else is
    // treated as a kind: "Apple Development" with team ABCDE12345 becomes a full name that starts
    // with "Apple Development:" and ends in "(ABCDE12345)". The lambda takes unsigned char because
    // isxdigit is undefined for negative values.
    if (identity == "-" || identity.find(':') != std::string::npos ||
        (identity.size() == 40 &&
         std::all_of(identity.begin(), identity.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })))
        return identity;
    return identity + ": Stand-in Developer (" + setting(settings, "DEVELOPMENT_TEAM", "STANDIN000") + ")";
}

/// The entitlements the signature carries: the target's file with settings substituted, plus what the
/// sandbox and network switches add.
std::optional<PlistDict> entitlements(const Settings& settings) {
    // Stays empty when neither a file nor the sandbox switch applies, and sign then passes no
    // entitlements option at all.
    std::optional<PlistDict> out;
    if (const std::string file = setting(settings, "CODE_SIGN_ENTITLEMENTS"); !file.empty()) {
        const auto read = PlistSerialization::readFile(underSourceRoot(settings, file));
        if (read.dict())
            out = std::get<PlistDict>(expanded(read, settings).value);
    }
    // The sandbox switch overrides what the file says for that key. The network switch has an
    // effect only inside the sandbox.
    if (isYes(settings, "ENABLE_APP_SANDBOX")) {
        if (!out)
            out.emplace();
        (*out)["com.apple.security.app-sandbox"] = true;
        if (isYes(settings, "ENABLE_OUTGOING_NETWORK_CONNECTIONS"))
            (*out)["com.apple.security.network.client"] = true;
    }
    return out;
}

// Runs codesign on the bundle and returns its exit code, or the 127 and 128 of runSibling. The
// --force option lets it replace an existing signature, which exportArchive needs because it signs
// a copy of an already signed app.
int sign(const fs::path& bundle, const std::string& identity, bool runtime, bool timestamp,
         const std::optional<std::string>& entitlementsXML, const fs::path& scratch) {
    std::vector<std::string> args{"--force", "--sign", identity};
    if (runtime)
        args.insert(args.end(), {"--options", "runtime"});
    if (timestamp)
        args.push_back("--timestamp");
    if (entitlementsXML) {
        // The entitlements file goes into the scratch folder, not the bundle, since a file added
        // there would become part of what is signed. For Demo.app it is named Demo.app.xcent.
        const fs::path file = scratch / (bundle.filename().string() + ".xcent");
        writeFile(file, *entitlementsXML);
        args.insert(args.end(), {"--entitlements", file.string()});
    }
    args.push_back(bundle.string());
    return runSibling("codesign", args);
}

// The shared end of a failed build: the result bundle if one was asked for, the errors on stderr
// in file:line:column form, the verdict on stdout, then the exit code for the caller to return.
int failBuild(const BuildRequest& request, const BuildResults& results) {
    if (request.resultBundlePath)
        writeResultBundle(*request.resultBundlePath, results);
    for (const auto& issue : results.errors)
        std::cerr << issue.file.value_or("") << ":" << issue.startingLine.value_or(0) + 1
                  << ":1: error: " << issue.message << "\n";
    std::cout << (request.archive ? "** ARCHIVE FAILED **" : "** BUILD FAILED **") << "\n";
    return failureExitCode;
}

} // namespace

// Works in stages: find the scheme, find its app target, resolve settings, check the sources,
// write and sign the bundle, record the archive. The source check comes before anything is
// deleted, so a compile error leaves the previous product or archive in place. A project file that
// can't be loaded leaves as an XcodeContainerError and not as an exit code.
int runBuild(const BuildRequest& request) {
    BuildResults results;
    results.actionTitle = request.archive ? "Archiving project" : "Building project";
    const auto schemes = request.container.schemes();
    const auto scheme =
        std::find_if(schemes.begin(), schemes.end(), [&](const auto& s) { return s.name == request.scheme; });
    if (scheme == schemes.end()) {
        const std::string kind = request.container.kind() == ContainerKind::workspace ? "workspace" : "project";
        std::cerr << "xcodebuild: error: The " << kind << " named \"" << request.container.name()
                  << "\" does not contain a scheme named \"" << request.scheme
                  << "\". The \"-list\" option can be used to find the names of the schemes in the " << kind << ".\n";
        return failureExitCode;
    }
    const std::string configuration = request.configuration.value_or(request.archive ? "Release" : "Debug");

    // The scheme's first app target; a scheme that builds none leaves an archive without an app.
    std::optional<PBXProj> project;
    // Set together with project and projectFile, so testing project alone later is enough to know
    // that all three are filled.
    std::optional<PBXProj::Target> target;
    fs::path projectFile;
    for (const auto& buildable : scheme->buildables) {
        std::optional<PBXProj> read;
        try {
            read = PBXProj::load(buildable.project / "project.pbxproj");
        } catch (const PBXProjError& error) {
            throw XcodeContainerError::unreadableProject(buildable.project, error.what());
        }
        auto found = read->target(buildable.targetName);
        if (found && found->productType == "com.apple.product-type.application") {
            project = std::move(read);
            target = std::move(found);
            // Made absolute because the project folder is taken with parent_path(), which would be
            // empty for a bare App.xcodeproj.
            projectFile = fs::absolute(buildable.project).lexically_normal();
            break;
        }
    }
    // With no app target there is nothing to compile or sign, and the action still succeeds. An
    // archive is then just a folder, without an Info.plist.
    if (!project) {
        if (request.archive && request.archivePath)
            fs::create_directories(*request.archivePath);
        if (request.resultBundlePath)
            writeResultBundle(*request.resultBundlePath, results);
        std::cout << (request.archive ? "** ARCHIVE SUCCEEDED **" : "** BUILD SUCCEEDED **") << "\n";
        return 0;
    }

    const BuildSettingsResolver::Context context{projectFile, configuration, request.derivedDataPath, request.overrides,
                                                 request.environment};
    const Settings settings = BuildSettingsResolver::resolve(*project, *target, context);
    results.errors = compileErrors(sourceFiles(*project, *target, projectFile.parent_path()), target->name);
    if (!results.errors.empty())
        return failBuild(request, results);

    fs::path products;
    if (request.archive) {
        // Checked before the path is dereferenced here and in the steps below.
        if (!request.archivePath) {
            std::cerr << "xcodebuild: error: archive requires -archivePath.\n";
            return 64;
        }
        products = *request.archivePath / "Products" / "Applications";
    } else {
        products = setting(settings, "CONFIGURATION_BUILD_DIR");
    }
    const std::string productName = setting(settings, "FULL_PRODUCT_NAME", target->name + ".app");
    // SKIP_INSTALL matters only for archives; a plain build writes its app regardless. A skipped
    // archive still gets its Info.plist, but without ApplicationProperties.
    const bool skipInstall = request.archive && isYes(settings, "SKIP_INSTALL");
    const fs::path scratch = setting(settings, "OBJROOT", (fs::temp_directory_path() / "xcodebuild").string());
    fs::path app;
    try {
        // Clears the whole archive, not just the app. exportArchive takes the first .app it finds,
        // so one left over from an earlier product name could be exported by mistake.
        if (request.archive)
            fs::remove_all(*request.archivePath);
        if (!skipInstall) {
            app = products / productName;
            fs::remove_all(app);
            const fs::path contents = app / "Contents";
            const PlistDict info = infoPlist(settings);
            writeFile(contents / "Info.plist", PlistSerialization::xml(info));
            writeFile(contents / "PkgInfo", "APPL????");
            writeFile(contents / "MacOS" / setting(settings, "EXECUTABLE_NAME", target->name),
                      machO::executable(architectures(settings, request.archive)), fs::perms(0755));
            if (auto version = linkedSparkle(*project, *target, request.container.path(), projectFile))
                writeSparkle(contents / "Frameworks" / "Sparkle.framework", *version);
            embedFrameworks(*project, *target, projectFile.parent_path(), contents / "Frameworks");
            fs::create_directories(scratch);
            std::optional<std::string> entitlementsXML;
            if (auto e = entitlements(settings))
                entitlementsXML = PlistSerialization::xml(PlistValue(std::move(*e)));
            // Signing has to follow the last write into the bundle, because the signature covers
            // its contents and a later change would invalidate it. Builds and archives ask for no
            // timestamp; the export does.
            if (const int code = sign(app, signingIdentity(settings), isYes(settings, "ENABLE_HARDENED_RUNTIME"), false,
                                      entitlementsXML, scratch);
                code != 0) {
                ResultIssue issue;
                issue.issueType = "Code Signing Error";
                issue.message = "Signing \"" + productName + "\" failed.";
                results.errors.push_back(issue);
                return failBuild(request, results);
            }
        }
        if (request.archive) {
            fs::create_directories(*request.archivePath);
            PlistDict archiveInfo{{"ArchiveVersion", std::int64_t{2}},
                                  {"Name", setting(settings, "PRODUCT_NAME", target->name)},
                                  {"SchemeName", request.scheme}};
            if (!skipInstall) {
                const PlistDict info = infoPlist(settings);
                PlistDict properties{{"ApplicationPath", "Applications/" + productName},
                                     {"SigningIdentity", signingIdentity(settings)}};
                // Copied from the same plist the app carries; a key the app lacks is left out here
                // too.
                for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion"})
                    if (auto it = info.find(key); it != info.end())
                        properties.emplace(key, it->second);
                archiveInfo.emplace("ApplicationProperties", std::move(properties));
            }
            writeFile(*request.archivePath / "Info.plist", PlistSerialization::xml(archiveInfo));
        }
    } catch (const std::exception& error) {
        // An exception from the file, plist or signing steps becomes an issue, so it reaches the
        // result bundle and the console like a compile error.
        ResultIssue issue;
        issue.issueType = "Build System Error";
        issue.message = error.what();
        results.errors.push_back(issue);
        return failBuild(request, results);
    }
    if (request.resultBundlePath)
        writeResultBundle(*request.resultBundlePath, results);
    std::cout << (request.archive ? "** ARCHIVE SUCCEEDED **" : "** BUILD SUCCEEDED **") << "\n";
    return 0;
}

// Checks the options, the app and the certificate before writing anything, so those failures leave
// the export folder untouched. The archive is only read; signing happens on the copy.
int exportArchive(const fs::path& archive, const fs::path& exportPath, const fs::path& optionsPlist) {
    const auto fail = [](const std::string& message) {
        std::cerr << "error: exportArchive: " << message << "\n";
        std::cout << "** EXPORT FAILED **\n";
        return exportFailureExitCode;
    };
    PlistValue options;
    try {
        options = PlistSerialization::readFile(optionsPlist);
    } catch (const std::exception&) {
        return fail("The data couldn't be read because it isn't in the correct format.");
    }
    // A missing key and a value that isn't text both give nullopt, so a wrongly typed option is
    // handled as if it were absent.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto* value = options.find(key);
        return value && value->string() ? std::optional(*value->string()) : std::nullopt;
    };
    if (text("method").value_or("") != "developer-id")
        return fail("exportOptionsPlist error for key \"method\": expected one of {developer-id}");

    std::optional<fs::path> app;
    std::error_code ec;
    // A missing or unreadable Applications folder sets ec and ends the loop, which leads to the
    // same message as an archive without an app.
    for (fs::directory_iterator it(archive / "Products" / "Applications", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".app") {
            app = it->path();
            break;
        }
    if (!app)
        return fail("The archive doesn't contain an app.");

    // The certificate: the one the options name, else the team's first Developer ID certificate.
    std::string identity;
    const auto identities =
        KeychainSigningIdentities(KeychainSigningIdentities::identitiesFolder(Paths::current().dataFolder()))
            .listIdentities();
    // A named certificate is passed to codesign as given, without looking it up in the list.
    // Otherwise the first identity of the requested team is used by its SHA-1, or the first of any
    // team when no teamID is given.
    if (auto certificate = text("signingCertificate")) {
        identity = *certificate;
    } else {
        const auto team = text("teamID");
        for (const auto& candidate : identities)
            if (!team || candidate.teamID == *team) {
                identity = candidate.sha1;
                break;
            }
    }
    if (identity.empty())
        return fail("No signing certificate \"Developer ID Application\" found: No \"Developer ID Application\" "
                    "signing certificate matching team ID \"" +
                    text("teamID").value_or("") + "\" with a private key was found.");

    const fs::path copy = exportPath / app->filename();
    try {
        fs::create_directories(exportPath);
        // A copy from an earlier export is removed first, so files that are no longer in the app
        // don't linger. Links are copied as links to keep the versioned layout of frameworks.
        fs::remove_all(copy);
        fs::copy(*app, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Signing again replaces the old signature, and entitlements are not carried over unless
    // passed in. They are read from the archived app; if it has no readable manifest, the copy is
    // signed without them.
    std::optional<std::string> kept;
    if (auto manifest = CodeSignatureManifest::readBundle(*app))
        kept = manifest->entitlements;
    const fs::path scratch = exportPath / ".xcodebuild-export";
    // The two flags turn on the hardened runtime and a timestamp, both of which Apple's
    // notarization requires, whatever the build settings said.
    const int code = sign(copy, identity, true, true, kept, scratch);
    // Removed before the result is checked, so a failed signing doesn't leave the folder in the
    // export either. Passing ec keeps a cleanup error from throwing.
    fs::remove_all(scratch, ec);
    if (code != 0)
        return fail("Code signing \"" + app->filename().string() + "\" failed.");
    // The options are copied byte for byte beside the app, and only once signing has succeeded.
    files::writeAtomically(exportPath / "ExportOptions.plist", files::read(optionsPlist));
    std::cout << "Exported " << app->stem().string() << " to: " << exportPath.string() << "\n"
              << "** EXPORT SUCCEEDED **\n";
    return 0;
}

} // namespace qm::standins

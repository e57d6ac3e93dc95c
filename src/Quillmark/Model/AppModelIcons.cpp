/*
 * Keeps the Sparkle version and icon on each project's record up to date. An icon comes either
 * from the project's source, compiled in the background, or from a built app, copied at once; both
 * ways end in a save of the project with the new path. A version is shown in the list first and
 * saved without waiting. The check for a cached icon lets callers such as the history import skip
 * a compile.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "ProjectIntegration/AppIconCompiler.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"

namespace qm {

namespace {

constexpr std::string_view defaultIconName = "AppIcon";
constexpr std::string_view developerDirKey = "QMDeveloperDir";

// True for whatever exists at the path, folders included. The error code overload turns a failed
// lookup into false instead of an exception.
bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

} // namespace

void AppModel::refreshSparkleVersion(const Uuid& projectID) {
    auto project = this->project(projectID);
    if (!project)
        return;
    const auto version = ProjectInspector::sparkleVersion(project->containerURL(), project->projectFilePath);
    // A version once known is never cleared.
    if (!version || version == project->sparkleVersion)
        return;
    // Listed at once, so the save's change is read against the record before it.
    const Project base = *project;
    project->sparkleVersion = version;
    projects.mutate([&](std::vector<Project>& list) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id == projectID; });
        if (found != list.end())
            *found = *project;
    });
    saveProjectWithoutWaiting(*project, base);
}

bool AppModel::hasCachedIcon(const Project& project) const {
    if (!project.appIconPath)
        return false;
    const std::string& path = *project.appIconPath;
    const std::string_view extension = ".icns";
    // The length is tested first so the subtraction can't wrap below zero: for 12 characters the
    // last 5 are compared, from position 7. The path must also lie in this app's own icon folder,
    // and the disk is asked last.
    return path.size() > extension.size() &&
           path.compare(path.size() - extension.size(), extension.size(), extension) == 0 &&
           isPathInside(path, iconFolder(project.id)) && isFile(path);
}

Task<void> AppModel::refreshIcon(Uuid projectID) {
    const auto alive = weakSelf();
    const auto project = this->project(projectID);
    if (!project)
        co_return;
    const std::string iconName = project->appIconName.value_or(std::string(defaultIconName));
    std::optional<std::filesystem::path> source;
    // The recorded source is used as long as it exists; after that the project folder is searched
    // by icon name.
    if (project->appIconSource && isFile(*project->appIconSource))
        source = std::filesystem::path(*project->appIconSource);
    else
        source = AppIconCompiler::findIconSource(project->projectDirectory(), iconName);
    if (!source)
        co_return;

    std::map<std::string, std::string> toolEnvironment;
    // The project's own choice goes before the app-wide default. With neither, the variable isn't
    // set at all.
    if (const auto developerDir =
            project->developerDir ? project->developerDir : env.defaults->find<std::string>(developerDirKey))
        toolEnvironment["DEVELOPER_DIR"] = *developerDir;
    // Everything is captured by value, so the compile can finish even if the model goes meanwhile.
    auto compile = [runner = env.runner, tools = env.tools, caches = env.cachesFolder, source = *source, iconName,
                    target = project->deploymentTarget, toolEnvironment](std::stop_token stop) {
        return AppIconCompiler(*runner, tools, caches).compile(source, iconName, target, toolEnvironment, stop);
    };
    std::filesystem::path compiled;
    try {
        compiled = co_await background(std::move(compile));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // The log belongs to the model, hence the check. A failed compile isn't shown to the user,
        // and the record keeps the icon it had.
        if (!alive.expired())
            log.notice("icon not compiled for " + project->name + ": " + userFacingMessage(error));
        co_return;
    }
    if (alive.expired())
        throw CancellationError();

    // Fetched again because the record may have changed during the compile; saving the copy from
    // the start would undo that. An app removed meanwhile is left alone.
    auto current = this->project(projectID);
    if (!current)
        co_return;
    current->appIconSource = source->string();
    current->appIconPath = compiled.string();
    try {
        co_await saveProject(std::move(*current));
    } catch (...) {
        // Showing the error needs the model, so without it the exception is passed on.
        if (alive.expired())
            throw;
        presentError(std::current_exception());
    }
}

// Takes the icon from a finished app without compiling. Each step that fails ends the call
// quietly, with the project's icon unchanged.
void AppModel::adoptBuiltAppIcon(const std::string& appPath, const Uuid& projectID) {
    namespace fs = std::filesystem;
    const auto icon = AppIconCompiler::builtAppIconURL(appPath);
    if (!icon)
        return;
    auto project = this->project(projectID);
    if (!project)
        return;
    // A scratch folder of this app's own in its icons cache; saving keeps the icon and removes the folder.
    const fs::path folder = env.iconsFolder() / ("Quillmark-icon-" + Uuid::random().text());
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return;
    const fs::path copy = folder / "AppIcon.icns";
    // A result that tests true ends the call, so the path is recorded only after one that tests
    // false.
    if (files::copyFile(*icon, copy))
        return;
    project->appIconPath = copy.string();
    saveProjectWithoutWaiting(*project);
}

} // namespace qm

#include "Quillmark/Model/ProjectLocation.hpp"

#include "Platform/Paths/Paths.hpp"

#include <system_error>

namespace qm {

namespace {

/// Symbolic links resolved as far as the path exists; the rest stays as written.
std::string resolved(const std::filesystem::path& path) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? path : canonical).string();
}

} // namespace

std::string abbreviatingHome(const std::string& path, const std::filesystem::path& home) {
    std::string homeText = home.string();
    while (homeText.size() > 1 && homeText.back() == '/')
        homeText.pop_back();
    if (homeText.empty() || homeText == "/")
        return path;
    if (path == homeText)
        return "~";
    if (path.starts_with(homeText + "/"))
        return "~" + path.substr(homeText.size());
    return path;
}

Problem missingProjectProblem(const Project& project, const std::filesystem::path& home) {
    Problem problem;
    problem.kind = Problem::Kind::projectMissing;
    problem.severity = Problem::Severity::error;
    problem.title = project.name + "'s Xcode project isn't on this Mac";
    problem.message = "Quillmark last saw it at " + abbreviatingHome(project.containerPath, home) +
                      ". Locate the project to keep releasing; its history stays as it is.";
    problem.mainAction = Problem::Action::locateProject;
    problem.details = project.containerPath;
    return problem;
}

Problem missingProjectProblem(const Project& project) {
    return missingProjectProblem(project, Paths::current().home);
}

bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::string prefix = resolved(folder);
    if (!prefix.ends_with('/'))
        prefix += '/';
    return resolved(path).starts_with(prefix);
}

} // namespace qm

/*
 * Compares project paths and words them for the user. Paths are made absolute and their links
 * resolved before a comparison, and a file system error falls back to a less resolved form instead
 * of failing, so a path that no longer exists still gets an answer. abbreviatingHome works on the
 * text alone and serves display: the missing-project problem shows its result in the message but
 * keeps the full path in the details.
 */
#include "Quillmark/Model/ProjectLocation.hpp"

#include "Platform/Paths/Paths.hpp"
#include "Platform/Text/Sentence.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace qm {

namespace {

/// Absolute, with symbolic links resolved as far as the path exists and the rest normalised ("." and ".." folded).
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return path.lexically_normal();
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : canonical).lexically_normal();
}

/// The path's names without the empty one a trailing "/" leaves.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : resolved(path))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

std::string abbreviatingHome(const std::string& path, const std::filesystem::path& home) {
    std::string homeText = home.string();
    // A home of "/home/ann/" becomes "/home/ann", so the slash added below isn't doubled. A lone
    // "/" is kept here and then leaves the path as it is.
    while (homeText.size() > 1 && homeText.back() == '/')
        homeText.pop_back();
    if (homeText.empty() || homeText == "/")
        return path;
    if (path == homeText)
        return "~";
    // The added slash keeps "/home/anna/App" from matching the home "/home/ann", while
    // "/home/ann/App" gives "~/App".
    if (path.starts_with(homeText + "/"))
        return "~" + path.substr(homeText.size());
    return path;
}

Problem missingProjectProblem(const Project& project, const std::filesystem::path& home) {
    Problem problem;
    problem.kind = Problem::Kind::projectMissing;
    problem.severity = Problem::Severity::error;
    problem.title = text::sentence("{}'s Xcode project isn't on this Mac", project.name);
    problem.message = text::sentence("Quillmark last saw it at {}. Locate the project to keep releasing; its history "
                                     "stays as it is.",
                                     abbreviatingHome(project.containerPath, home));
    problem.mainAction = Problem::Action::locateProject;
    problem.details = project.containerPath;
    return problem;
}

Problem missingProjectProblem(const Project& project) {
    return missingProjectProblem(project, Paths::current().home);
}

std::string standardizedContainerPath(const std::filesystem::path& container) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(container, error);
    if (error)
        absolute = container;
    auto resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    auto text = resolved.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/a/App.xcodeproj/" would otherwise differ from the
    // same path without it and show isXcodeContainer an empty extension. The root "/" stays.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isXcodeContainer(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    std::string extension = std::filesystem::path(standardizedContainerPath(path)).extension().string();
    // Folds ASCII letters only, so the result doesn't depend on the locale.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".xcodeproj" || extension == ".xcworkspace";
}

bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (path.empty() || folder.empty())
        return false;
    const auto inner = components(path);
    const auto outer = components(folder);
    // Counting the root, "/a/App/x" has four names and begins with the three of "/a/App", so it is
    // inside. "/a/AppKit" has only three and fails on the count, as the folder itself does.
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

} // namespace qm

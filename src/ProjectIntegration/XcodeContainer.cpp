/*
 * Finds the projects of an Xcode project or workspace folder and the schemes it offers. open()
 * turns a workspace's XML into resolved project paths; schemes() later walks those paths, reads
 * their scheme files through the same XML reader and merges the results by name. Locations from
 * both kinds of XML go through resolveLocation, and refusals from the file readers leave here as
 * XcodeContainerError.
 */
#include "ProjectIntegration/XcodeContainer.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/XmlElements.hpp"

#include <algorithm>
#include <map>

namespace qm {
namespace fs = std::filesystem;

namespace {

/// Xcode's location forms: "group:" and "container:" are relative to the folder that holds the file's owner,
/// "absolute:" is a full path; "self:" is the project itself.
std::optional<fs::path> resolveLocation(const std::string& location, const fs::path& base) {
    // Splits at the first colon, so later colons stay in the path. With base /work/App,
    // "container:../Lib/Lib.xcodeproj" becomes /work/Lib/Lib.xcodeproj, without a look at the
    // disk.
    const auto colon = location.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string kind = location.substr(0, colon);
    const std::string rest = location.substr(colon + 1);
    if (kind == "absolute")
        return fs::path(rest);
    if (kind == "group" || kind == "container")
        return (base / rest).lexically_normal();
    // Other kinds give none, and both callers then pass over the entry instead of failing.
    return std::nullopt;
}

/// A file of the container; one that isn't read is refused with a sentence that names it.
std::optional<std::string> containerFile(const fs::path& file, projectfile::Kind kind) {
    try {
        return projectfile::read(file, kind);
    } catch (const ProjectFileError& refused) {
        throw XcodeContainerError(refused.what());
    }
}

// Gives one scheme per .xcscheme file under the owner, named after the file. A file without text
// or well-formed XML still gives a scheme, with no buildables. A missing folder gives an empty
// list, which schemes() takes as "shares none".
std::vector<XcodeContainer::Scheme> sharedSchemes(const fs::path& owner) {
    std::vector<XcodeContainer::Scheme> out;
    const fs::path folder = owner / "xcshareddata" / "xcschemes";
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code forms end the loop on a missing folder or a failed step instead of throwing.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".xcscheme")
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        XcodeContainer::Scheme scheme{file.stem().string(), {}};
        if (const auto text = containerFile(file, projectfile::Kind::scheme))
            if (const auto elements = readXmlElements(*text)) {
                bool inBuildAction = false;
                int buildDepth = 0;
                for (const auto& e : *elements) {
                    // The elements are a flat list, so depth marks where BuildAction ends: with it
                    // at depth 1, a reference at depth 4 is inside, and the next element at depth
                    // 1 closes it.
                    if (inBuildAction && e.depth <= buildDepth)
                        inBuildAction = false;
                    if (e.name == "BuildAction") {
                        inBuildAction = true;
                        buildDepth = e.depth;
                    }
                    if (!inBuildAction || e.name != "BuildableReference")
                        continue;
                    const auto target = e.attribute("BlueprintName");
                    const auto container = e.attribute("ReferencedContainer");
                    if (!target || !container)
                        continue;
                    // The base is the folder around the owner: for /work/App.xcodeproj,
                    // "container:App.xcodeproj" gives /work/App.xcodeproj again.
                    if (const auto project = resolveLocation(*container, owner.parent_path())) {
                        XcodeContainer::Buildable b{*project, *target};
                        if (std::find(scheme.buildables.begin(), scheme.buildables.end(), b) == scheme.buildables.end())
                            scheme.buildables.push_back(std::move(b));
                    }
                }
            }
        out.push_back(std::move(scheme));
    }
    return out;
}

} // namespace

XcodeContainer XcodeContainer::open(const fs::path& container) {
    XcodeContainer out;
    out.path_ = container;
    std::error_code ec;
    if (!fs::is_directory(container, ec))
        throw XcodeContainerError(text::sentence("'{}' does not exist.", container.filename().string()));
    if (container.extension() == ".xcworkspace") {
        out.kind_ = ContainerKind::workspace;
        const auto text = containerFile(container / "contents.xcworkspacedata", projectfile::Kind::workspace);
        const auto elements = text ? readXmlElements(*text) : std::nullopt;
        if (!elements)
            throw XcodeContainerError("The workspace file is missing or damaged.");
        // Groups nest: a FileRef's "group:" location is relative to the locations of the groups around it.
        std::vector<std::pair<int, fs::path>> groups{{-1, container.parent_path()}};
        for (const auto& e : *elements) {
            // Leaves the groups that ended before this element. After a Group at depth 1 with
            // "group:Libs", a FileRef at depth 2 resolves from /work/Libs; the next one at depth 1
            // pops the group and resolves from /work. The entry at -1 is never popped, so back()
            // stays valid.
            while (groups.size() > 1 && groups.back().first >= e.depth)
                groups.pop_back();
            const auto location = e.attribute("location");
            if (!location)
                continue;
            const auto resolved = resolveLocation(*location, groups.back().second);
            if (!resolved)
                continue;
            if (e.name == "Group")
                groups.emplace_back(e.depth, *resolved);
            else if (e.name == "FileRef" && resolved->extension() == ".xcodeproj")
                out.projects_.push_back(*resolved);
        }
    } else {
        // Any other extension counts as a project. Its file isn't read here, so damage to it first
        // shows in schemes().
        out.projects_.push_back(container);
    }
    return out;
}

std::vector<XcodeContainer::Scheme> XcodeContainer::schemes() const {
    std::map<std::string, Scheme> byName;
    auto add = [&byName](std::vector<Scheme> schemes) {
        // The first scheme of a name stays: the workspace's own before its projects', and an
        // earlier project's before a later one's.
        for (auto& s : schemes)
            byName.try_emplace(s.name, std::move(s));
    };
    if (kind_ == ContainerKind::workspace)
        add(sharedSchemes(path_));
    for (const auto& project : projects_) {
        auto shared = sharedSchemes(project);
        if (shared.empty()) {
            try {
                const PBXProj file = PBXProj::load(project / "project.pbxproj");
                for (const auto& t : file.targets())
                    shared.push_back({t.name, {{project, t.name}}});
            } catch (const PBXProjError& error) {
                throw XcodeContainerError::unreadableProject(project, error.what());
            }
        }
        add(std::move(shared));
    }
    std::vector<Scheme> out;
    for (auto& [name, scheme] : byName)
        out.push_back(std::move(scheme));
    return out;
}

} // namespace qm

/*
 * Picks the Swift file that should receive the updater's start-up lines by walking a folder and
 * testing file contents. The project-level function turns a project into a folder and a lifecycle
 * flag and hands both to the search. The walk's callback updates counters and results captured by
 * reference; the flag decides whether a text is judged by the SwiftUI test or by a plain mention
 * of the delegate protocol.
 */
#include "ProjectIntegration/PasteTargetFinder.hpp"

#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/FolderWalk.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"

namespace qm {
namespace fs = std::filesystem;

bool PasteTargetFinder::declaresSwiftUIApp(std::string_view text) {
    // The cheap substring test comes first, so the pattern runs only on texts that hold the
    // marker.
    if (text.find("@main") == std::string_view::npos)
        return false;
    // The word boundary lets "Demo: App {" match but not "Demo: AppDelegate {".
    static const Regex conformsToApp(R"(:\s*App\b)");
    try {
        return conformsToApp.search(text).has_value();
    } catch (const RegexError&) {
        // A text the pattern can't finish on within its limits counts as no match.
        return false;
    }
}

std::optional<std::string> PasteTargetFinder::find(const fs::path& folder, bool swiftUILifecycle, Limits limits) {
    std::optional<std::string> found;
    std::optional<std::string> fallback;
    std::size_t entries = 0;
    std::size_t swiftFiles = 0;
    FolderWalk::walk(folder,
                     [&](const FolderWalk::Entry& entry) {
                         // Exactly limits.entries entries get through; the next one ends the walk,
                         // and a fallback found by then is still returned.
                         if (++entries > limits.entries)
                             return FolderWalk::Step::stop;
                         if (entry.isFolder || entry.path.extension() != ".swift")
                             return FolderWalk::Step::descend;
                         if (++swiftFiles > limits.swiftFiles)
                             return FolderWalk::Step::stop;
                         const std::string path = entry.path.string();
                         if (path.find("/DerivedData/") != std::string::npos)
                             return FolderWalk::Step::descend;
                         // A file refused by the project file rule is no place to paste into.
                         const auto text = projectfile::readIfUsable(entry.path, projectfile::Kind::source);
                         if (!text || !text::isValidUtf8(*text))
                             return FolderWalk::Step::descend;
                         if (swiftUILifecycle) {
                             if (declaresSwiftUIApp(*text)) {
                                 found = path;
                                 return FolderWalk::Step::stop;
                             }
                         } else if (!fallback && text->find("NSApplicationDelegate") != std::string::npos) {
                             fallback = path;
                         }
                         return FolderWalk::Step::descend;
                     },
                     {.enterPackages = false});
    // At most one of the two is set, since the lifecycle flag stays the same for the whole walk.
    return found ? found : fallback;
}

std::optional<std::string> findPasteTarget(const Project& project) {
    std::string container = project.containerPath;
    // With its slash kept, "/a/Demo.xcodeproj/" would have "/a/Demo.xcodeproj" as parent and the
    // search would run inside the container instead of in "/a".
    while (container.size() > 1 && container.back() == '/')
        container.pop_back();
    return PasteTargetFinder::find(fs::path(container).parent_path(), project.usesSwiftUILifecycle);
}

} // namespace qm

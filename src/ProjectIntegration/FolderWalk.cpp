/*
 * Walks a folder tree by recursion: each folder is listed in full, sorted by file name, then
 * handed entry by entry to the visitor, whose Step decides what happens next. One `stopped` flag
 * is shared by reference across all levels, so a stop deep down unwinds the whole walk. The return
 * value tells only whether the folder could be opened.
 */
#include "ProjectIntegration/FolderWalk.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace qm {
namespace fs = std::filesystem;

namespace {

bool walkFolder(const fs::path& folder, const std::function<FolderWalk::Step(const FolderWalk::Entry&)>& visit,
                const FolderWalk::Options& options, int depth, bool& stopped) {
    // A bound on depth keeps a pathological tree from exhausting the stack.
    if (depth > 256)
        return true;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    std::vector<fs::directory_entry> entries;
    // A read error partway ends the listing; the entries gathered so far are still visited and the
    // result stays true.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("."))
            continue;
        std::error_code typeError;
        // is_directory follows links, so the symlink test is what keeps a linked folder from being
        // entered, and with it any loop of links. The link itself is still visited, with isFolder
        // false.
        const bool isFolder = e.is_directory(typeError) && !e.is_symlink(typeError);
        FolderWalk::Entry entry{e.path(), isFolder,
                                isFolder && FolderWalk::isPackageExtension(e.path().extension().string())};
        const auto step = visit(entry);
        if (step == FolderWalk::Step::stop) {
            stopped = true;
            return true;
        }
        if (step == FolderWalk::Step::descend && isFolder && (options.enterPackages || !entry.isPackage)) {
            // The result is dropped on purpose of the contract: an unreadable subfolder is passed
            // over and only the root decides what walk returns.
            walkFolder(e.path(), visit, options, depth + 1, stopped);
            if (stopped)
                return true;
        }
    }
    return true;
}

} // namespace

bool FolderWalk::isPackageExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 15> packages{
        ".app",       ".appex",       ".framework",  ".bundle", ".plugin", ".kext", ".xpc",  ".xcodeproj",
        ".xcworkspace", ".xcframework", ".playground", ".icon", ".docc", ".rtfd", ".pkg"};
    // The extension must carry its leading dot, as path::extension() gives it, and match in case.
    return std::find(packages.begin(), packages.end(), extension) != packages.end();
}

bool FolderWalk::walk(const fs::path& root, const std::function<Step(const Entry&)>& visit, Options options) {
    bool stopped = false;
    return walkFolder(root, visit, options, 0, stopped);
}

} // namespace qm

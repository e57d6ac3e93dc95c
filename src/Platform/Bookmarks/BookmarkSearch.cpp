/*
 * Searches for a file by device and inode, working outward from the place it used to be. The
 * search first climbs to a folder that still exists, then runs one breadth-first scan per round,
 * starting a folder higher each time nothing is found. All rounds draw on a single entry budget,
 * so a fruitless early round leaves less for later ones. Each round also passes on the folder it
 * covered, which keeps the next one from listing it again.
 */
#include "Platform/Bookmarks/BookmarkSearch.hpp"

#include <sys/stat.h>

#include <deque>
#include <system_error>
#include <utility>

namespace qm {
namespace {

namespace fs = std::filesystem;

class Scan {
public:
    Scan(std::uint64_t device, std::uint64_t inode, std::size_t budget)
        : device_(device), inode_(inode), budget_(budget) {}

    /// Breadth-first below `root` down to `depth` levels, leaving out the folder `skip`.
    std::optional<fs::path> below(const fs::path& root, std::size_t depth, const fs::path& skip) {
        std::deque<std::pair<fs::path, std::size_t>> folders{{root, 0}};
        // Subfolders are queued only while their level is below `depth`: with depth 3,
        // root/a/b/file is found but root/a/b/c/file isn't.
        while (!folders.empty()) {
            auto [folder, level] = std::move(folders.front());
            folders.pop_front();
            std::error_code error;
            fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
            for (; !error && it != fs::directory_iterator(); it.increment(error)) {
                if (budget_ == 0)
                    return std::nullopt;
                --budget_;
                const fs::path& entry = it->path();
                struct stat info {};
                if (::lstat(entry.c_str(), &info) != 0)
                    continue;
                // An inode number is unique only within its device, so both must match.
                if (static_cast<std::uint64_t>(info.st_dev) == device_ &&
                    static_cast<std::uint64_t>(info.st_ino) == inode_)
                    return entry;
                // Only real folders on the same device can hold the file after a move.
                if (S_ISDIR(info.st_mode) && level + 1 < depth && entry != skip &&
                    static_cast<std::uint64_t>(info.st_dev) == device_)
                    folders.emplace_back(entry, level + 1);
            }
        }
        return std::nullopt;
    }

    bool exhausted() const { return budget_ == 0; }

private:
    std::uint64_t device_;
    std::uint64_t inode_;
    std::size_t budget_;
};

bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::optional<fs::path> BookmarkSearch::find(const fs::path& oldPath, std::uint64_t device, std::uint64_t inode) const {
    if (!oldPath.is_absolute())
        return std::nullopt;
    // The nearest folder above the old place that still exists.
    fs::path start = oldPath.parent_path();
    // For /a/b/c/f with /a/b gone, the climb goes from /a/b/c over /a/b to /a.
    while (!start.empty() && start != start.root_path() && !isFolder(start))
        start = start.parent_path();
    if (start.empty() || !isFolder(start))
        return std::nullopt;

    Scan scan(device, inode, maxEntries);
    fs::path scanned; // the folder below `start` that an earlier round covered already
    for (std::size_t level = 0; level <= ancestorLevels; ++level) {
        if (auto found = scan.below(start, depth, scanned))
            return found;
        if (scan.exhausted() || start == start.root_path())
            break;
        // The next round meets this folder again one level down, but this round already went
        // deeper into it than that one could.
        scanned = start;
        start = start.parent_path();
    }
    return std::nullopt;
}

} // namespace qm

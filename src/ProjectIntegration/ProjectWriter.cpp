#include "ProjectIntegration/ProjectWriter.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/SetupError.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

/// The folders a change makes for its new files: removed again, when empty, unless the change went through.
class MadeFolders final {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::rmdir(it->c_str());
    }

    /// Makes the folder and its missing parents; throws FileError naming the one that can't be made.
    void make(const fs::path& folder) {
        std::vector<fs::path> missing;
        for (fs::path at = folder; !at.empty() && !somethingAt(at) && at != at.parent_path(); at = at.parent_path())
            missing.push_back(at);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0777) != 0) {
                if (errno == EEXIST)
                    continue;
                throw FileError(text::sentence("Couldn't create the folder “{}”: ", it->string()) +
                                std::generic_category().message(errno) + ".");
            }
            made_.push_back(*it);
        }
    }

    void keep() { made_.clear(); }

private:
    std::vector<fs::path> made_;
};

} // namespace

ProjectWriter::ProjectWriter(BackupManager backups, Now now) : backups_(std::move(backups)), now_(std::move(now)) {}

Timestamp ProjectWriter::systemNow() {
    return time::toTimestamp(std::chrono::system_clock::now());
}

BackupRecord ProjectWriter::apply(const SetupPlan& plan, const std::string& reason) const {
    // 1 and 2 only read: a refusal leaves the project and the backups as they were. A file read for the plan is
    // read again by the same rule: what is no longer a regular file, or larger than the file was, has changed.
    for (const auto& [path, text] : plan.originals) {
        const auto now = files::readRegularFile(path, text.size());
        if (now.outcome != files::BoundedRead::Outcome::read || now.contents != text)
            throw SetupError::changedSinceReview(path);
    }
    for (const auto& path : plan.createdFiles)
        if (somethingAt(path))
            throw SetupError::changedSinceReview(path);

    // Every new text is made ready beside its file, with the folders it needs, before the backup and before any file
    // is replaced: a file that can't be written (one a link leads into a folder the user can't write) stops the
    // change while the project is as it was and no backup stands for it.
    MadeFolders folders;
    std::vector<files::StagedWrite> staged;
    try {
        for (const auto& [path, text] : plan.files) { // a map: already in ascending path order
            folders.make(fs::path(path).parent_path());
            staged.emplace_back(path, text);
        }
    } catch (const std::exception& e) {
        throw SetupError::write(e.what());
    }

    const std::set<std::string> created(plan.createdFiles.begin(), plan.createdFiles.end());
    std::vector<fs::path> existing;
    for (const auto& [path, text] : plan.files)
        if (!created.contains(path))
            existing.emplace_back(path);
    std::vector<fs::path> createdPaths(plan.createdFiles.begin(), plan.createdFiles.end());

    BackupRecord record;
    try {
        record = backups_.backUp(existing, createdPaths, reason, now_(), plan.files);
    } catch (const std::exception& e) {
        throw SetupError::write(std::string("the backup failed: ") + e.what());
    }

    std::vector<std::string> written;
    auto write = staged.begin();
    for (const auto& [path, text] : plan.files) {
        try {
            (write++)->commit();
        } catch (const std::exception& e) {
            // All of the change put back, going on past a failure: its backup goes too, or it would later be
            // offered as a change Quillmark made with an undo that can only refuse. Otherwise the backup stays as
            // the way back for what is left.
            if (backups_.putBack(record, written))
                backups_.discard(record);
            throw SetupError::write(e.what());
        }
        written.push_back(path);
    }
    folders.keep();
    return record;
}

void ProjectWriter::undo(const BackupRecord& record) const {
    // A file edited since the change was written would lose that edit to the restore: refuse before touching
    // anything. A file already back as it was (an undo run twice) or gone is safe to restore.
    if (const auto edited = backups_.standing(record).editedSince)
        throw SetupError::changedSinceReview(*edited);
    backups_.restore(record);
    backups_.markUndone(record);
}

} // namespace qm

#include "ProjectIntegration/ProjectWriter.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Isolation.hpp"
#include "ProjectIntegration/SetupError.hpp"

#include <algorithm>
#include <set>
#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;

bool exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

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
        if (exists(path))
            throw SetupError::changedSinceReview(path);

    const std::set<std::string> created(plan.createdFiles.begin(), plan.createdFiles.end());
    std::vector<fs::path> existing;
    for (const auto& [path, text] : plan.files) // a map: already in ascending path order
        if (!created.contains(path))
            existing.emplace_back(path);
    std::vector<fs::path> createdPaths(plan.createdFiles.begin(), plan.createdFiles.end());

    BackupRecord record;
    try {
        record = backups_.backUp(existing, createdPaths, reason, now_());
        backups_.recordWritten(record, plan.files);
    } catch (const std::exception& e) {
        throw SetupError::write(std::string("the backup failed: ") + e.what());
    }

    for (const auto& [path, text] : plan.files) {
        try {
            std::error_code ec;
            const fs::path folder = fs::path(path).parent_path();
            fs::create_directories(folder, ec);
            if (ec)
                throw FileError("Couldn't create the folder “" + text::isolated(folder.string()) +
                                "”: " + ec.message() + ".");
            files::writeAtomicallyKeepingMode(path, text);
        } catch (const std::exception& e) {
            try {
                backups_.restore(record);
                // All of the change is gone again: its backup would later be offered as a change Quillmark made
                // (once an older one is undone, its copies no longer match), with an undo that can only refuse.
                backups_.discard(record);
            } catch (const std::exception&) {
                // The restore stops at its first failure; the write's own error is the one reported. The backup
                // stays: it is the way back for what is left of the change.
            }
            throw SetupError::write(e.what());
        }
    }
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

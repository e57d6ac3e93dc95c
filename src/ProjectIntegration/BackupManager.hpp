#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ProjectIntegration/BackupRecord.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

/// Time-stamped copies of the project files a change is about to touch, one folder per backup under `root`
/// (the project's backups folder in the store). No locks: one backup, prune or restore of a project at a time.
///
/// Manifests are read as outside input: a backup is listed only when its `id` equals its folder's name and has
/// the id form, every copy name is one plain file name and every original path is absolute. Nothing outside the
/// root is read or deleted on a manifest's say-so.
class BackupManager final {
public:
    /// Touches no file.
    explicit BackupManager(std::filesystem::path root, DiagnosticLog log = DiagnosticLog("persistence"));

    const std::filesystem::path& root() const { return root_; }

    /// Copies `files` (numbered from 0 in this order) into a new folder, records `createdFiles` without copies,
    /// keeps the digests of `written` (path → the text the change is about to write) in written.json, writes
    /// manifest.json last, then prunes. Throws FileError; what was made before a failure stays, without a manifest.
    /// Without `written`, the backup is judged like one of a Quillmark that kept no such record.
    BackupRecord backUp(const std::vector<std::filesystem::path>& files,
                        const std::vector<std::filesystem::path>& createdFiles, const std::string& reason,
                        Timestamp date,
                        const std::optional<std::map<std::string, std::string>>& written = std::nullopt) const;
    /// Every readable backup, newest first; never fails.
    std::vector<BackupRecord> list() const;
    /// Where a backup's change stands in the project now.
    struct Standing {
        /// There is a change to undo: some file holds what the change wrote, where something else was before; or a
        /// file was edited since a change Quillmark never undid (its undo then refuses, naming the file). A change
        /// Quillmark undid is not brought back by an older change's undo, which leaves its files holding neither
        /// its text nor its copy.
        bool undoable = false;
        /// The first file (in entry order) that holds neither what the change wrote nor what was there before: an
        /// undo would throw an edit away, or put an older change back into a file that is as it was before that one.
        std::optional<std::string> editedSince;
    };
    /// Reads the backup's files as they are now; never fails. A file that is as it was before an older backup's
    /// change no longer holds this change (an undo of the older one took it out, noted or not), nor an edit in its
    /// way. For a backup taken without a record of what was written, any other file that isn't as it was before
    /// counts as the change, until Quillmark undoes it.
    Standing standing(const BackupRecord& record) const;
    /// The backups with a change to undo (see Standing), newest first; their folders all stay. Never fails.
    std::vector<BackupRecord> undoable() const;
    /// Notes beside the backup that Quillmark undid its change (a file `undone`); a failure is logged, never thrown.
    void markUndone(const BackupRecord& record) const;
    /// Deletes the backups beyond the newest twenty; never fails.
    void prune() const;
    /// Deletes one backup's folder: for a change that never reached the project (its write failed and was put
    /// back, or it was taken back at once), whose record would otherwise be offered later as a change Quillmark
    /// made. A record whose id isn't a backup id deletes nothing; never fails.
    void discard(const BackupRecord& record) const;
    /// Puts the files of one backup back. Every copy is made ready beside its file first, so a file that can't be
    /// written (or a created file that can't be removed) throws FileError with nothing changed; a failure after that
    /// leaves the entries before it restored. A created file is removed only when it is a regular file (never a
    /// folder, never through a symbolic link).
    void restore(const BackupRecord& record) const;
    /// Rolls back a change that failed part-way: the entries among `written` go back to their copies, or are removed
    /// when the change created them, going on past a failure. Whether all of them are back.
    bool putBack(const BackupRecord& record, const std::vector<std::string>& written) const;

    /// Path → digest of what the change wrote; none for a backup taken without that record.
    std::optional<std::map<std::string, std::string>> writtenDigests(const BackupRecord& record) const;
    /// Reads written.json's text (outside input); none when it isn't one.
    static std::optional<std::map<std::string, std::string>> writtenDigestsFrom(std::string_view text);
    /// The digest form kept in written.json.
    static std::string digestOf(std::string_view text);

    /// The folder name of a backup taken at `date`: local time, "yyyyMMdd-HHmmss-SSS".
    static std::string folderName(Timestamp date);
    /// Whether a manifest's id may name a backup folder.
    static bool isBackupID(std::string_view id);

private:
    /// Path → the digests of the copies older backups keep of it.
    using OlderCopies = std::map<std::string, std::set<std::string>>;
    Standing standing(const BackupRecord& record, const OlderCopies& older) const;
    /// Adds the digests of the record's copies.
    void addCopies(const BackupRecord& record, OlderCopies& copies) const;
    /// Keeps, beside a backup's copies, the SHA-256 of every text the change is about to write (written.json), so
    /// an undo can tell a file that still holds the change from one edited since. Throws FileError.
    void recordWritten(const std::string& id, const std::map<std::string, std::string>& texts) const;
    void removeCreated(const std::filesystem::path& original) const;

    std::filesystem::path root_;
    DiagnosticLog log_;
};

} // namespace qm

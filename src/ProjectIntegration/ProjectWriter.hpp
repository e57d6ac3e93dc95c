#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/SetupPlan.hpp"

#include <functional>
#include <string>

namespace qm {

/// Writes a reviewed plan into the user's project, whole or not at all: proves no file changed since planning, makes
/// every new text ready beside its file (a file that can't be written stops the change before anything changed),
/// backs every existing file up, then puts the texts in place atomically (keeping each file's mode). When one can't
/// be put in place, the rest of the change goes back, past any failure, and the backup goes once all of it is back:
/// no change is left to undo. Synchronous; callers must not run two on one project at once.
class ProjectWriter final {
public:
    using Now = std::function<Timestamp()>;

    explicit ProjectWriter(BackupManager backups, Now now = systemNow);

    const BackupManager& backups() const { return backups_; }

    /// The backup taken. Throws SetupError changedSinceReview or write.
    BackupRecord apply(const SetupPlan& plan, const std::string& reason) const;
    /// Puts a listed backup's files back (BackupManager::restore: a file that can't be written changes nothing) and
    /// notes the change undone. Refuses with SetupError changedSinceReview, changing nothing, when a file holds
    /// neither what the change wrote nor what was there before.
    void undo(const BackupRecord& record) const;

    static Timestamp systemNow();

private:
    BackupManager backups_;
    Now now_;
};

} // namespace qm

#pragma once

#include "ProjectIntegration/PlannedChange.hpp"
#include "ProjectIntegration/SetupStep.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// A reviewable set of edits to a user's project: whole new texts keyed by absolute path, never open files, so
/// a plan can be shown, kept, rebuilt and compared.
struct SetupPlan {
    std::vector<PlannedChange> changes; ///< review order
    std::vector<SetupStep> steps;
    bool needsNewKey = false;
    std::map<std::string, std::string> files;     ///< final text of every file the plan writes
    std::map<std::string, std::string> originals; ///< text read at planning time, for every existing file
    std::vector<std::string> createdFiles;        ///< files the plan creates; none of them in originals
    std::optional<std::string> updaterFilePath;
    UploadLocation location;

    /// A plan with nothing in it yet, for that location.
    static SetupPlan empty(UploadLocation location) {
        return SetupPlan{{}, {}, false, {}, {}, {}, std::nullopt, std::move(location)};
    }

    std::size_t changeCount() const { return changes.size(); }

    bool operator==(const SetupPlan&) const = default;
};

} // namespace qm

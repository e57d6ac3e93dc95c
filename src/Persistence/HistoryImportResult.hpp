#pragma once

#include "Platform/Uuid/Uuid.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

/// What a history import did.
struct HistoryImportResult {
    /// An app already on this machine that received releases.
    struct Merged {
        std::string name;          ///< the local app's name
        std::int64_t releases = 0; ///< releases added to it (0 when none was new)

        friend bool operator==(const Merged&, const Merged&) = default;
    };

    std::vector<std::string> added;    ///< names of the apps added, in processing order
    std::vector<Uuid> addedProjectIDs; ///< their ids, in the same order
    std::vector<Merged> merged;

    friend bool operator==(const HistoryImportResult&, const HistoryImportResult&) = default;
};

} // namespace qm

#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One backup of project files, as stored in its folder's manifest.json.
struct BackupRecord {
    struct Entry {
        std::string originalPath;                  ///< absolute path of the project file
        std::optional<std::string> backupFilename; ///< the copy's name; absent for a file the change created
        bool operator==(const Entry&) const = default;
    };

    std::string id; ///< the folder's name: local "yyyyMMdd-HHmmss-SSS", with "-NN" for a second one that millisecond
    Timestamp createdAt;
    std::string reason;
    std::vector<Entry> entries;

    /// manifest.json: sorted keys, two-space indent, " : " between key and value, "/" escaped, dates in whole
    /// seconds.
    std::string manifestText() const;
    /// Reads a manifest (outside input: every field checked, see BackupManager for the rules on names).
    /// Throws JsonError when it is not a backup manifest.
    static BackupRecord fromManifest(std::string_view text);

    bool operator==(const BackupRecord&) const = default;
};

} // namespace qm

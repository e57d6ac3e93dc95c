#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

/// One reviewable edit of one file, with the whole text before and after it and the diff the user reads.
struct PlannedChange {
    enum class Kind {
        addSparklePackage,
        raiseSparkleRequirement,
        updateSettings,
        createInfoPlist,
        editInfoPlist,
        addUpdaterFile,
        enableHardenedRuntime,
        convertVersions,
        enableInstallerService,
        enableDownloaderService,
        addInstallerEntitlement,
        createEntitlements,
        linkEntitlements,
    };

    Kind kind = Kind::updateSettings;
    std::string title;
    std::string filePath;              ///< absolute
    std::optional<std::string> before; ///< absent when the change creates the file
    std::string after;
    std::string diff; ///< unified diff labelled with the path relative to the app's source folder
    std::optional<std::string> note;

    /// The kind's raw value followed by the path, without a separator.
    std::string id() const;
    bool createsFile() const { return !before.has_value(); }

    bool operator==(const PlannedChange&) const = default;
};

std::string_view rawValue(PlannedChange::Kind kind);
/// Exactly one of the thirteen raw values (case-sensitive), else none.
std::optional<PlannedChange::Kind> plannedChangeKind(std::string_view raw);

} // namespace qm

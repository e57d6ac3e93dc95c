#pragma once

#include "ReleaseCore/Records/UploadLocation.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

/// Plans the edits that set the update framework up in a user's project. Nothing here writes a file: every
/// planner returns whole new texts in a SetupPlan, and only the ProjectWriter writes.
namespace SetupPlanner {

/// Written wherever the public key goes in a plan made for review before the key exists.
inline constexpr std::string_view placeholderKey = "NEW-KEY-MADE-WHEN-YOU-CLICK-SET-UP";

/// The text of a new, empty XML property list, as Xcode writes one (also the start of a new entitlements file).
inline constexpr std::string_view emptyInfoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "</dict>\n"
    "</plist>\n";

/// The location of a plan that belongs to no upload location (sandbox fixes, version writes): the root folder
/// of the local machine over HTTPS.
UploadLocation placeholderLocation();

/// The diff label of a file: its path below the folder when it lies inside it (both standardized), else its
/// whole standardized path.
std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& folder);

} // namespace SetupPlanner
} // namespace qm

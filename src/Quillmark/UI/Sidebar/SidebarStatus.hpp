#pragma once

#include "ReleaseCore/Records/Project.hpp"

#include <optional>
#include <string>

namespace qm {

class AppModel;

/// The one short status a sidebar row shows at its trailing edge, and how the row shows it.
namespace SidebarStatus {

/// The first that applies: "Needs you" while the app's active job waits for the user; the job's progress as a
/// percentage while it runs; "Set up", "Finish setup" or "Upload" when no job is active and the app needs setting up,
/// has planned setup left, or has a release that isn't live yet; otherwise none. Reads the model's clock while a job
/// runs, so an observing pass runs again at every tick.
std::optional<std::string> statusText(const AppModel& model, const Project& project);

/// A fraction of 0 to 1 as a whole percentage, halves rounded away from zero: "0%", "43%", "99%".
std::string percentText(double fraction);

/// What a row shows for an app name and its status: a percentage goes to the accessory, any other status into the
/// badge, never both; the accessible label is "<name>, <status>" or the name alone.
struct RowContent {
    std::string name;
    std::optional<std::string> accessory;
    std::optional<std::string> badge;
    std::string accessibleLabel;
    bool operator==(const RowContent&) const = default;
};
RowContent rowContent(const std::string& name, const std::optional<std::string>& status);

} // namespace SidebarStatus
} // namespace qm

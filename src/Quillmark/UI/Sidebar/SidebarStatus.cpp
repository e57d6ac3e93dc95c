/*
 * Chooses a project's status text and sorts it into the parts a row shows. statusText returns the
 * first state that applies, and rowContent recognises a percentage only by its last character, so
 * percentText has to keep the "%" at the end.
 */
#include "Quillmark/UI/Sidebar/SidebarStatus.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "ReleaseCore/Records/JobProgress.hpp"

#include <cmath>

namespace qm::SidebarStatus {

std::optional<std::string> statusText(const AppModel& model, const Project& project) {
    // An active job outranks the setup states: this block returns in either case.
    if (const auto job = model.latestActiveJob(project.id)) {
        if (job->isWaitingOnUser())
            return "Needs you";
        return percentText(JobProgress::fraction(*job, model.clock.get()));
    }
    if (project.readiness.kind == Readiness::Case::needsSetup)
        return "Set up";
    if (project.needsFinishSetup())
        return "Finish setup";
    if (!model.unfinishedReleases(project.id).empty())
        return "Upload";
    return std::nullopt;
}

// Takes a fraction, not a percentage, and doesn't clamp it: 0.426 gives "43%", 1.2 gives "120%".
std::string percentText(double fraction) {
    // std::round rounds halves away from zero.
    const auto percent = static_cast<long long>(std::round(fraction * 100));
    return std::to_string(percent) + "%";
}

RowContent rowContent(const std::string& name, const std::optional<std::string>& status) {
    RowContent content;
    content.name = name;
    // back() is undefined on an empty string, hence the test before it.
    const bool percentage = status && !status->empty() && status->back() == '%';
    if (percentage)
        content.accessory = *status;
    else if (status)
        content.badge = *status;
    content.accessibleLabel = status ? text::sentence("{}, {}", name, *status) : name;
    return content;
}

} // namespace qm::SidebarStatus

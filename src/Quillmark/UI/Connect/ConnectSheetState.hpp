#pragma once

#include "ProjectIntegration/ProjectInspection.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "Quillmark/UI/Connect/ConnectSession.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The page the connect sheet shows for a phase.
enum class ConnectPage { progress, chooseScheme, failure, alreadyConnected, setup, byHand, empty, closed };

ConnectPage connectPageFor(const ConnectSession::Phase& phase, const std::optional<ProjectInspection>& inspection);

/// The heading and text of the progress page of reading, importing and applying.
struct ConnectProgressTexts {
    std::string heading;
    std::string text;
    bool operator==(const ConnectProgressTexts&) const = default;
};
ConnectProgressTexts connectProgressTexts(ConnectSession::Phase::Kind kind, const std::string& name);

/// The card of a project that can't be read or released.
Problem connectFailureProblem(const ConnectSession::Phase& phase);
/// The card of a project that must be set up by hand ("Show Me How").
Problem byHandProblem(const std::string& app, const std::string& reason);

/// The setup page's subtitle: whether Sparkle is already in the project.
std::string setupSubtitle(const SparklePresence& presence);
/// "Already fine: …" — the passing checks, then the Xcode in use; none when there is nothing to list.
std::optional<std::string> alreadyFineText(const std::vector<std::string>& passingChecks,
                                           const std::optional<std::string>& xcodeVersion);
/// The folder field's placeholder: https://updates.example.com/<app>/.
std::string folderPlaceholder(const std::string& app);
/// "Review the {n} change(s)".
std::string reviewLinkTitle(const std::optional<SetupPlan>& plan);
/// "Scheme {scheme} · {bundle identifier}".
std::string otherAppCaption(const ConnectSession::OtherApp& app);

/// What the live controls of the setup page show for the typed folder.
struct FolderPreview {
    bool checkmark = false;
    std::string address;                ///< the feed's address (empty while there is no usable folder)
    std::optional<std::string> problem; ///< the red line
    bool canSetUp = false;
    bool operator==(const FolderPreview&) const = default;
};
FolderPreview folderPreview(const std::optional<UploadLocation>& location,
                            const std::optional<std::string>& locationProblem);
/// The preview line without a usable folder.
inline constexpr const char* feedPreviewPlaceholder = "Your feed will be <folder>/appcast.xml";
inline constexpr const char* feedPreviewLead = "Your feed will be ";

/// Which sheet follows a finished connection.
enum class ConnectFollowUp { none, setUpByHand, finishSetup };
ConnectFollowUp connectFollowUp(const std::optional<Project>& project);

} // namespace qm

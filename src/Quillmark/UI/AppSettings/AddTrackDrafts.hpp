#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/SchemeChoices.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Track.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Where a new track goes: a channel of the app's feed, or a feed of its own.
enum class AddTrackDestination { channel, separateFeed };

/// What the Add Track sheet edits, and where its actions stand. Main thread only.
struct AddTrackDrafts {
    std::string name = "Beta";
    std::string scheme;
    std::string configuration;
    ArchiveFormat format = ArchiveFormat::zip;
    AddTrackDestination destination = AddTrackDestination::channel;
    std::string channel = "beta";
    bool channelEdited = false; ///< the user typed into the Channel field; the name no longer sets it
    std::string folder;
    /// The reviewed project change of a separate feed; with `planChecked` and no plan, nothing has to change.
    std::optional<SetupPlan> plan;
    bool planChecked = false;
    bool working = false; ///< an Add or a review runs
    /// The red line under the form: why Add Track or a review didn't go through. Any change of the name, channel,
    /// destination, configuration or folder takes it away: it spoke of the draft as it was.
    std::optional<std::string> error;
    /// The track's identity and date, fixed for the sheet's life.
    Uuid trackID = Uuid::random();
    Timestamp createdAt{};
};

namespace addtrack {

/// What the drafts read of the app besides themselves.
struct Facts {
    Project project;                      ///< the stored app
    std::optional<SchemeChoices> choices; ///< as App Settings last read them
    bool simulateApple = false;
};

/// The schemes that build this app, with the app's own scheme first when they don't list it.
std::vector<std::string> schemeOptions(const Facts& facts);
/// The choices' configurations, then the app's and the draft's when missing.
std::vector<std::string> configurationOptions(const AddTrackDrafts& drafts, const Facts& facts);

/// The drafts of a sheet that opens: the app's scheme and format, a configuration named like the track if any.
void prepare(AddTrackDrafts& drafts, const Facts& facts);
/// A new name: the channel follows it until edited by hand, and a configuration of that name is chosen.
void setName(AddTrackDrafts& drafts, const Facts& facts, std::string name);
/// Another destination; a separate feed moves off a configuration something else builds with, to the first one
/// nothing builds with (when there is one).
void setDestination(AddTrackDrafts& drafts, const Facts& facts, AddTrackDestination destination);
/// The configurations of the options that neither the app's own releases nor any of its tracks build with.
std::vector<std::string> freeConfigurations(const AddTrackDrafts& drafts, const Facts& facts);
/// The Channel field's text, made a channel name ("beta" when nothing is left).
void setChannel(AddTrackDrafts& drafts, const std::string& typed);
/// Another configuration or folder forgets the reviewed change.
void setConfiguration(AddTrackDrafts& drafts, std::string configuration);
void setFolder(AddTrackDrafts& drafts, std::string folder);

/// The typed folder as an upload location (plain http for this machine only while Apple is simulated).
std::optional<UploadLocation> folderLocation(const AddTrackDrafts& drafts, bool simulateApple);
/// The track the drafts describe now.
Track draftTrack(const AddTrackDrafts& drafts, bool simulateApple);

/// Why a track can't be named `trimmed` (already trimmed of blanks) in the app `app` beside `others`: blank, holding
/// a direction control (`typedNameProblem`), Stable or another track's name, letter case aside. The Add Track
/// sheet's and App Settings' rule.
std::optional<std::string> nameProblem(const std::string& app, const std::string& trimmed,
                                       const std::vector<Track>& others);

/// The first problem of the drafts, or none. `separateFeedRefusal` judges a separate feed's folder against the
/// app's own feed, its other tracks and other apps (the model's rule).
std::optional<std::string>
validationMessage(const AddTrackDrafts& drafts, const Facts& facts,
                  const std::function<std::optional<std::string>(const Track&)>& separateFeedRefusal);

/// "Each <name> release also makes <latest file>, …"; `history` is the app's, for its next build (none while it is
/// still being read: no number then).
std::string explanation(const AddTrackDrafts& drafts, const Facts& facts, const FeedHistory* history);
/// The change box's sentence on what the project change does.
std::string changeSummary(const AddTrackDrafts& drafts, const Facts& facts);
/// "Add a Track to <app>".
std::string sheetTitle(const Project& project);
/// "One change to <app>'s project": the heading of the change box.
std::string changeHeading(const Project& project);
/// Why no track can be added while every configuration of the project already builds a track or the app.
std::string noFreeConfigurationText(const Project& project);
/// The Upload folder field's example: an address ending in "<app>-beta/".
std::string folderPlaceholder(const Project& project);

} // namespace addtrack
} // namespace qm

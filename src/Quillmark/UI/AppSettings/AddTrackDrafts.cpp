/*
 * Edits the Add Track sheet's drafts in place and derives from them the track to add, the first
 * problem standing in its way and the sheet's texts. prepare comes first on a new sheet, since it
 * takes the scheme, format and configuration from the app. The setters then keep dependent fields
 * in step: a name can move the channel and the configuration, and a separate feed can move the
 * configuration. Each setter also drops results that no longer fit the draft. Validation and the
 * texts that describe the track read it through draftTrack, so they see the same trimmed name and
 * destination. No state is kept here; callers pass drafts and facts into each call.
 */
#include "Quillmark/UI/AppSettings/AddTrackDrafts.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/TrackConfigurations.hpp"
#include "ReleaseCore/Records/TypedName.hpp"

#include <algorithm>

namespace qm::addtrack {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return text::lowercased(a) == text::lowercased(b);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

/// The first option named like the text, letter case aside.
std::optional<std::string> optionNamed(const std::vector<std::string>& options, const std::string& text) {
    // The option comes back in its own spelling, not the typed one: with "Debug" and "Beta"
    // listed, "BETA" gives "Beta". Later comparisons of configurations are exact, so the list's
    // spelling has to be kept.
    for (const auto& option : options)
        if (sameIgnoringCase(option, text))
            return option;
    return std::nullopt;
}

// Both fields go together: a planChecked left true without a plan would read as a finished review
// that found nothing to change.
void forgetPlan(AddTrackDrafts& drafts) {
    drafts.plan.reset();
    drafts.planChecked = false;
}

/// A refusal speaks of the draft Add Track was pressed with; another one is judged when Add Track is pressed again.
void forgetRefusal(AddTrackDrafts& drafts) {
    drafts.error.reset();
}

} // namespace

// The result is never empty: before the choices are read it holds just the app's own scheme.
// Otherwise the choices' order is kept.
std::vector<std::string> schemeOptions(const Facts& facts) {
    std::vector<std::string> options;
    if (facts.choices)
        for (const auto& choice : facts.choices->schemes)
            if (choice.kind == SchemeChoice::Kind::thisApp)
                options.push_back(choice.name);
    if (!contains(options, facts.project.scheme))
        options.insert(options.begin(), facts.project.scheme);
    return options;
}

std::vector<std::string> configurationOptions(const AddTrackDrafts& drafts, const Facts& facts) {
    std::vector<std::string> options = facts.choices ? facts.choices->configurations : std::vector<std::string>{};
    // The second pass sees what the first one added, so a configuration shared by the app and the
    // draft is listed once. Empty names are skipped, as on a new sheet whose configuration isn't
    // set yet.
    for (const std::string* extra : {&facts.project.configuration, &drafts.configuration})
        if (!extra->empty() && !contains(options, *extra))
            options.push_back(*extra);
    return options;
}

void prepare(AddTrackDrafts& drafts, const Facts& facts) {
    drafts.scheme = facts.project.scheme;
    drafts.format = facts.project.format;
    // Assigned directly rather than through setConfiguration, so a plan or error already in the
    // drafts would stay; this is meant for drafts that hold neither. With the default name "Beta"
    // and configurations "Debug", "Release" and "beta", the draft starts on "beta"; without such a
    // match it starts on the app's own.
    drafts.configuration =
        optionNamed(configurationOptions(drafts, facts), drafts.name).value_or(facts.project.configuration);
}

void setName(AddTrackDrafts& drafts, const Facts& facts, std::string name) {
    // Compared before the move below overwrites the old name; afterwards the two would always be
    // equal.
    if (name != drafts.name)
        forgetRefusal(drafts);
    drafts.name = std::move(name);
    if (!drafts.channelEdited)
        drafts.channel = Track::channelName(drafts.name);
    // Without a match the configuration stays as it was and doesn't fall back to the app's. Going
    // through setConfiguration drops a reviewed plan only when the configuration really changes.
    if (auto named = optionNamed(configurationOptions(drafts, facts), appsettings::trimmedBlanks(drafts.name)))
        setConfiguration(drafts, std::move(*named));
}

// Keeps the options' order, which decides what setDestination picks. If the options are "Debug",
// "Release" and "Beta", the app builds "Release" and a track builds "Beta", only "Debug" is free.
std::vector<std::string> freeConfigurations(const AddTrackDrafts& drafts, const Facts& facts) {
    std::vector<std::string> taken{facts.project.configuration};
    for (const Track& track : facts.project.extraTracks())
        taken.push_back(track.configuration);
    std::vector<std::string> free;
    for (auto& option : configurationOptions(drafts, facts))
        if (!contains(taken, option))
            free.push_back(std::move(option));
    return free;
}

void setDestination(AddTrackDrafts& drafts, const Facts& facts, AddTrackDestination destination) {
    if (destination != drafts.destination)
        forgetRefusal(drafts);
    drafts.destination = destination;
    if (destination != AddTrackDestination::separateFeed)
        return;
    // The feed change points this configuration at the track's feed: one the app's releases or another track
    // build with would take them along.
    const auto free = freeConfigurations(drafts, facts);
    // A free configuration the user already chose is kept. When none is free the draft's
    // configuration stays too, since there is nothing to move to.
    if (!free.empty() && !contains(free, drafts.configuration))
        setConfiguration(drafts, free.front());
}

void setChannel(AddTrackDrafts& drafts, const std::string& typed) {
    // The channel names are compared, not the raw text, so typing that comes out as the same
    // channel keeps the refusal. The field still counts as edited from then on.
    if (Track::channelName(typed) != drafts.channel)
        forgetRefusal(drafts);
    drafts.channel = Track::channelName(typed);
    drafts.channelEdited = true;
}

void setConfiguration(AddTrackDrafts& drafts, std::string configuration) {
    // Choosing the same configuration again must not throw away a finished review.
    if (configuration == drafts.configuration)
        return;
    drafts.configuration = std::move(configuration);
    forgetPlan(drafts);
    forgetRefusal(drafts);
}

void setFolder(AddTrackDrafts& drafts, std::string folder) {
    if (folder == drafts.folder)
        return;
    drafts.folder = std::move(folder);
    forgetPlan(drafts);
    forgetRefusal(drafts);
}

// A failed parse gives none and loses its reason; validationMessage parses the folder again to
// tell the user why.
std::optional<UploadLocation> folderLocation(const AddTrackDrafts& drafts, bool simulateApple) {
    auto parsed = UploadLocation::parse(drafts.folder, simulateApple);
    if (auto* location = std::get_if<UploadLocation>(&parsed))
        return *location;
    return std::nullopt;
}

Track draftTrack(const AddTrackDrafts& drafts, bool simulateApple) {
    Track track;
    // Identity and date come from the drafts, so every call describes the same track however often
    // the form changes.
    track.id = drafts.trackID;
    track.createdAt = drafts.createdAt;
    track.name = appsettings::trimmedBlanks(drafts.name);
    track.scheme = drafts.scheme;
    track.configuration = drafts.configuration;
    track.format = drafts.format;
    if (drafts.destination == AddTrackDestination::channel) {
        track.destination = TrackDestination::channel(drafts.channel);
    } else {
        const auto location = folderLocation(drafts, simulateApple);
        // A folder that doesn't parse is carried as typed, so a track can be built while the user
        // is still typing. validationMessage rejects such a folder before it asks
        // separateFeedRefusal.
        track.destination = TrackDestination::separateFeed(location ? location->folder.text() : drafts.folder);
    }
    return track;
}

// The order matters: a blank name is reported before the other rules look at it. When an existing
// track is renamed, `others` must leave that track out, or its own name would count as taken.
std::optional<std::string> nameProblem(const std::string& app, const std::string& trimmed,
                                       const std::vector<Track>& others) {
    if (trimmed.empty())
        return "Give the track a name.";
    if (auto problem = typedNameProblem(trimmed))
        return problem;
    const bool taken = sameIgnoringCase(trimmed, "Stable") ||
                       std::any_of(others.begin(), others.end(),
                                   [&](const Track& track) { return sameIgnoringCase(track.name, trimmed); });
    if (taken)
        return text::sentence("{} already has a track named {}.", app, trimmed);
    return std::nullopt;
}

// Stops at the first problem: name, then destination, then configuration. `separateFeedRefusal`
// must hold a callable when a separate feed is chosen, because calling an empty std::function
// throws; for a channel it isn't called.
std::optional<std::string>
validationMessage(const AddTrackDrafts& drafts, const Facts& facts,
                  const std::function<std::optional<std::string>(const Track&)>& separateFeedRefusal) {
    const auto tracks = facts.project.extraTracks();
    if (auto problem = nameProblem(facts.project.name, appsettings::trimmedBlanks(drafts.name), tracks))
        return problem;
    const Track track = draftTrack(drafts, facts.simulateApple);
    if (drafts.destination == AddTrackDestination::separateFeed) {
        const auto parsed = UploadLocation::parse(drafts.folder, facts.simulateApple);
        if (const auto* problem = std::get_if<UploadLocation::Problem>(&parsed))
            return *problem == UploadLocation::Problem::unresolvedPath ? std::string(description(*problem))
                                                                       : "The upload folder isn't a web address.";
        if (auto refusal = separateFeedRefusal(track))
            return refusal;
    } else {
        if (drafts.channel.empty())
            return "Give the channel a name.";
        for (const Track& each : tracks)
            if (each.destination.kind == TrackDestination::Case::channel && each.destination.value == drafts.channel)
                return text::sentence("Another track already uses the “{}” channel.", drafts.channel);
    }
    // Checked for both destinations, and last, so a clash shows only once the name and the folder
    // or channel have passed.
    return configurationClash(facts.project, track);
}

std::string explanation(const AddTrackDrafts& drafts, const Facts& facts, const FeedHistory* history) {
    const Track track = draftTrack(drafts, facts.simulateApple);
    // The sentence is left without its end, because the next build or a plain full stop follows. A
    // blank name reads as "track" here, while latestFilename still gets the draft track as it is.
    const std::string text =
        text::sentence("Each {} release also makes {}, a link that always gets the newest one. Builds stay one series "
                       "for every track",
                       track.name.empty() ? std::string("track") : track.name,
                       ReleaseNaming::latestFilename(facts.project.name, drafts.format, track));
    // No build number fits above the history's: the sentence says no number rather than a wrong one.
    if (const auto next = history ? history->nextBuild() : std::nullopt)
        return text + text::sentence(": {}'s next build is {}.", facts.project.name, *next);
    // Reached when the history isn't there yet or has no next build to offer.
    return text + ".";
}

std::string changeSummary(const AddTrackDrafts& drafts, const Facts& facts) {
    const Track track = draftTrack(drafts, facts.simulateApple);
    const std::string& app = facts.project.name;
    // SUFeedURL is the key under which Sparkle looks up an app's appcast, so setting it for one
    // configuration leaves builds of the others on their feed.
    return text::sentence("Quillmark points the {} configuration's SUFeedURL at this folder's appcast.xml; other "
                          "configurations keep {}'s feed. Testers start from {}. Undo is in This Mac.",
                          drafts.configuration, app, ReleaseNaming::latestFilename(app, drafts.format, track));
}

std::string sheetTitle(const Project& project) {
    return text::sentence("Add a Track to {}", project.name);
}

std::string changeHeading(const Project& project) {
    return text::sentence("One change to {}'s project", project.name);
}

// Fits the case where freeConfigurations comes back empty, when setDestination has nothing to move
// to.
std::string noFreeConfigurationText(const Project& project) {
    return text::sentence("Every configuration of {}'s project already builds {}'s own releases or a track. Duplicate "
                          "one in Xcode for this track, then add the track again.",
                          project.name, project.name);
}

std::string folderPlaceholder(const Project& project) {
    return "https://updates.example.com/" + text::lowercased(ReleaseNaming::archiveName(project.name)) + "-beta/";
}

} // namespace qm::addtrack

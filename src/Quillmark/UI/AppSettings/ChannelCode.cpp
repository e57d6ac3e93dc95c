/*
 * Builds the text shown for a channel track from the track and the app's name alone. The snippet
 * combines the settings key and the channel name, and the explanation words the same opt-in for
 * the developer. Nothing is kept between calls, so equal input gives equal text.
 */
#include "Quillmark/UI/AppSettings/ChannelCode.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <algorithm>

namespace qm::channelcode {

std::string defaultsKey(const Track& track) {
    std::string key = ReleaseNaming::sanitize(track.name);
    std::erase(key, '-');
    return key + "Updates";
}

std::string channel(const Track& track) {
    // The destination's own channel wins even when the track's name would give another; a track
    // that goes elsewhere falls back to its name.
    if (track.destination.kind == TrackDestination::Case::channel)
        return track.destination.value;
    return Track::channelName(track.name);
}

std::string snippet(const Track& track) {
    return "func allowedChannels(for updater: SPUUpdater) -> Set<String> {\n"
           "    UserDefaults.standard.bool(forKey: \"" +
           defaultsKey(track) + "\") ? [\"" + channel(track) + "\"] : []\n}";
}

std::string explanation(const Track& track, const std::string& appName) {
    // Add Track shows the code before a name is typed: the sentence then names no setting rather than "Get  updates".
    if (text::trimmed(track.name).empty())
        return text::sentence("Add this to {}'s updater delegate behind a setting for this track, and ship it in a "
                              "Stable release. Until then, nobody sees the track's releases.",
                              appName);
    // The name appears twice: "Beta" gives a "Get beta updates" setting, lower-cased inside the
    // phrase, and "nobody sees Beta releases", as typed.
    return text::sentence("Add this to {}'s updater delegate behind a \"Get {} updates\" setting, and ship it in a "
                          "Stable release. Until then, nobody sees {} releases.",
                          appName, text::lowercased(track.name), track.name);
}

} // namespace qm::channelcode

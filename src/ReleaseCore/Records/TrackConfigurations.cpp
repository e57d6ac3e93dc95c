/*
 * Finds the build configurations that are shared although one side has a feed of its own, and
 * words each case as a sentence. configurationClashes() makes the list; newConfigurationClash()
 * compares the lists from before and after an edit, and configurationClash() makes that edit
 * itself by adding a track to a copy of the project.
 */
#include "ReleaseCore/Records/TrackConfigurations.hpp"

#include "Platform/Text/Sentence.hpp"

#include <algorithm>
#include <string_view>

namespace qm {

std::vector<std::string> configurationClashes(const Project& project) {
    static constexpr std::string_view why = " A track with a separate feed needs a configuration of its own, since "
                                            "Quillmark points that configuration's SUFeedURL at the track's feed.";
    std::vector<std::string> clashes;
    const auto all = project.extraTracks();
    const auto separate = [](const Track& track) {
        return track.destination.kind == TrackDestination::Case::separateFeed;
    };
    for (const Track& track : all)
        if (separate(track) && track.configuration == project.configuration)
            clashes.push_back(text::sentence("{}'s own releases and the {} track both build with the {} "
                                             "configuration.",
                                             project.name, track.name, project.configuration) +
                              std::string(why));
    // j starts after i, so a pair is reported once and no track is paired with itself. One
    // separate feed in the pair is enough, as the other track's builds would read that feed too.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if ((separate(all[i]) || separate(all[j])) && all[i].configuration == all[j].configuration)
                clashes.push_back(text::sentence("The {} and {} tracks both build with the {} configuration.",
                                                 all[i].name, all[j].name, all[i].configuration) +
                                  std::string(why));
    return clashes;
}

std::optional<std::string> newConfigurationClash(const Project& before, const Project& after) {
    const auto known = configurationClashes(before);
    // Clashes are matched by their whole text: renaming a track or project named in a known clash
    // makes it count as new.
    for (auto& clash : configurationClashes(after))
        if (std::find(known.begin(), known.end(), clash) == known.end())
            return std::move(clash);
    return std::nullopt;
}

std::optional<std::string> configurationClash(const Project& app, const Track& track) {
    // The given project stays untouched. Assigning extraTracks() first gives the optional list a
    // value, which push_back needs.
    Project with = app;
    with.tracks = app.extraTracks();
    with.tracks->push_back(track);
    return newConfigurationClash(app, with);
}

} // namespace qm

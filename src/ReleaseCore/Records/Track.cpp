/*
 * Turns typed text into channel names, answers where a track publishes, and converts tracks to and
 * from JSON. A destination holds one text whose meaning depends on its kind, so each accessor
 * checks the kind first and gives none for the other one. A track's record contains its
 * destination as a nested record with its own codec.
 */
#include "ReleaseCore/Records/Track.hpp"

#include "Platform/Text/Text.hpp"
#include "Platform/Url/Url.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/KeyedCase.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

namespace {

bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// Lower-cases first, then keeps ASCII letters and digits and folds everything else into single
// hyphens, typed hyphens included. "Beta 2!" becomes "beta-2-" and, once the ends are trimmed,
// "beta-2".
std::string Track::channelName(std::string_view text) {
    const std::string lower = text::lowercased(text);
    std::string result;
    // Every byte of a non-ASCII scalar is a separator, and a run of separators gives one hyphen,
    // so working on bytes gives the same result as working on scalars.
    for (unsigned char c : lower) {
        if (c < 128 && isAsciiAlphanumeric(c)) {
            result.push_back(static_cast<char>(c));
        } else if (result.empty() || result.back() != '-') {
            result.push_back('-');
        }
    }
    const auto first = result.find_first_not_of('-');
    // Empty text or text of separators alone leaves no letter or digit, so the fixed name stands
    // in.
    if (first == std::string::npos)
        return "beta";
    const auto last = result.find_last_not_of('-');
    return result.substr(first, last - first + 1);
}

// Parses the stored address on each call. None can therefore also mean a separate feed whose
// address doesn't parse; separateFolder() still returns the text in that case.
std::optional<UploadLocation> Track::separateLocation() const {
    if (destination.kind != TrackDestination::Case::separateFeed)
        return std::nullopt;
    auto url = Url::parse(destination.value);
    if (!url)
        return std::nullopt;
    return UploadLocation::forFolder(*url);
}

std::optional<std::string> Track::channel() const {
    if (destination.kind != TrackDestination::Case::channel)
        return std::nullopt;
    return destination.value;
}

std::optional<std::string> Track::separateFolder() const {
    if (destination.kind != TrackDestination::Case::separateFeed)
        return std::nullopt;
    return destination.value;
}

std::string Track::slug() const {
    return ReleaseNaming::trackSlug(name);
}

namespace json {

// The case name is the outer key and the text sits in a payload under a key that differs by case:
// "_0" for a channel, "uploadFolder" for a separate feed. decode relies on the same names.
Json Codec<TrackDestination>::encode(const TrackDestination& value) {
    if (value.kind == TrackDestination::Case::channel)
        return keyed("channel", Writer().set("_0", value.value).take());
    return keyed("separateFeed", Writer().set("uploadFolder", value.value).take());
}

TrackDestination Codec<TrackDestination>::decode(const Json& json) {
    const auto c = keyedCaseAmong(json, {"channel", "separateFeed"});
    Reader r(*c.payload);
    if (c.name == "channel")
        return TrackDestination::channel(r.required<std::string>("_0"));
    // Whatever isn't "channel" is taken as a separate feed, so a case added to the list above
    // needs its own branch before this line.
    return TrackDestination::separateFeed(r.required<std::string>("uploadFolder"));
}

Json Codec<Track>::encode(const Track& value) {
    return Writer()
        .set("id", value.id)
        .set("name", value.name)
        .set("scheme", value.scheme)
        .set("configuration", value.configuration)
        .set("format", value.format)
        .set("destination", value.destination)
        .set("createdAt", value.createdAt)
        .take();
}

Track Codec<Track>::decode(const Json& json) {
    Reader r(json);
    return Track{
        .id = r.required<Uuid>("id"),
        .name = r.required<std::string>("name"),
        .scheme = r.required<std::string>("scheme"),
        .configuration = r.required<std::string>("configuration"),
        .format = r.required<ArchiveFormat>("format"),
        .destination = r.required<TrackDestination>("destination"),
        .createdAt = r.required<Timestamp>("createdAt"),
    };
}

} // namespace json
} // namespace qm

#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

struct UploadLocation;

/// Where a track publishes: a channel of the main feed, or a feed of its own.
struct TrackDestination {
    enum class Case { channel, separateFeed };

    Case kind = Case::channel;
    std::string value; ///< the channel name, or the separate feed's upload folder address

    static TrackDestination channel(std::string name) { return {Case::channel, std::move(name)}; }
    static TrackDestination separateFeed(std::string uploadFolder) {
        return {Case::separateFeed, std::move(uploadFolder)};
    }

    bool operator==(const TrackDestination&) const = default;
};

/// A named release line of one app beside its default line.
struct Track {
    Uuid id;
    std::string name;
    std::string scheme;
    std::string configuration;
    ArchiveFormat format = ArchiveFormat::zip;
    TrackDestination destination;
    Timestamp createdAt{};

    /// A channel name made from typed text: lower-case ASCII letters and digits joined by single hyphens,
    /// "beta" when nothing is left.
    static std::string channelName(std::string_view text);

    /// Where a separate-feed track's files live; none for a channel track or a folder that doesn't parse.
    /// (Include "ReleaseCore/Records/UploadLocation.hpp" to use it.)
    std::optional<UploadLocation> separateLocation() const;
    /// The channel name of a channel track.
    std::optional<std::string> channel() const;
    /// The upload folder text of a separate-feed track.
    std::optional<std::string> separateFolder() const;
    /// The track's part of the "latest" archive name (ReleaseNaming::trackSlug of its name).
    std::string slug() const;

    bool operator==(const Track&) const = default;
};

namespace json {
template <> struct Codec<TrackDestination> {
    static Json encode(const TrackDestination& value);
    static TrackDestination decode(const Json& json);
};
template <> struct Codec<Track> {
    static Json encode(const Track& value);
    static Track decode(const Json& json);
};
} // namespace json

} // namespace qm

#pragma once

#include "Platform/Uuid/Uuid.hpp"

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qm {

/// A feed update written into a folder of its own under the releases folder, waiting to be uploaded.
struct StagedFeed {
    std::string folder;  ///< the folder the update was staged in
    std::string appcast; ///< the written appcast.xml inside it
    std::optional<Uuid> newestReleaseID;
    std::optional<std::string> separateFeedURL; ///< none for the project's main feed
    std::optional<std::string> trackName;

    friend bool operator==(const StagedFeed&, const StagedFeed&) = default;
    friend auto operator<=>(const StagedFeed&, const StagedFeed&) = default;
};

/// One feed of one project; no address names the project's main feed.
struct FeedKey {
    Uuid projectID;
    std::optional<std::string> separateFeedURL;

    friend bool operator==(const FeedKey&, const FeedKey&) = default;
    friend auto operator<=>(const FeedKey&, const FeedKey&) = default;
};

} // namespace qm

template <> struct std::hash<qm::FeedKey> {
    std::size_t operator()(const qm::FeedKey& key) const noexcept {
        std::size_t seed = std::hash<qm::Uuid>{}(key.projectID);
        const auto combine = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        combine(key.separateFeedURL.has_value() ? 1 : 0);
        if (key.separateFeedURL)
            combine(std::hash<std::string>{}(*key.separateFeedURL));
        return seed;
    }
};
